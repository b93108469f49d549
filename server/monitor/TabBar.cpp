/*
 * Keeps a row of tabs and the pages behind them in step, with m_selected as the index of the page
 * shown and -1 for none. A click on a tab reaches SelectPage through the currentChanged signal,
 * while code calls it directly. Create must come before the calls that add, select or lay out,
 * since they use the widgets it makes.
 */
#include "TabBar.h"

#include "WindowFonts.h"

void TabBar::Create(QWidget* parent, bool multiLine)
{
    m_entries.clear();
    m_selected = -1;
    m_frame = new QFrame(parent);
    m_frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_tabs = new QTabBar(parent);
    m_tabs->setObjectName("Tab");
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(!multiLine);
    QObject::connect(m_tabs, &QTabBar::currentChanged, m_tabs, [this](int index) { SelectPage(index); });
}

void TabBar::SetFont(const char* face, int height)
{
    if (std::optional<QFont> font = FontByFace(face, height))
        m_tabs->setFont(*font);
}

void TabBar::InsertTab(const TabEntry& entry)
{
    m_entries.push_back(entry);
    entry.page->hide();
    // QTabBar makes the first tab added current and would signal it; blocked, the page stays
    // hidden until SelectPage is called.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->addTab(QString::fromStdString(entry.caption));
}

void TabBar::SelectPage(int index)
{
    if (index == m_selected || index < 0 || index >= static_cast<int>(m_entries.size())) return;
    if (m_selected >= 0) m_entries[m_selected].page->hide();
    m_selected = index;
    m_entries[index].page->show();
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(index);
}

void TabBar::ReSizeTo(const QRect& rect)
{
    const int strip = m_tabs->sizeHint().height();
    m_tabs->setGeometry(rect.left() + 2, rect.top() + 2, rect.width() - 4, strip);
    // With a 400 by 300 rectangle and a strip 30 high, the display is 396 by 266 and a page 386 by
    // 211.
    const QRect display(rect.left() + 2, rect.top() + 2 + strip, rect.width() - 4, rect.height() - strip - 4);
    m_frame->setGeometry(display.adjusted(0, 0, 0, -51));
    m_frame->lower();
    for (const TabEntry& entry : m_entries)
        entry.page->setGeometry(display.left() + 5, display.top() + 2, display.width() - 10, display.height() - 55);
    if (m_selected >= 0) m_entries[m_selected].page->show();
}
