/*
 * Runs a configuration dialog from opening a file to saving it. Configure sets the path, and the
 * first Show creates the window, loads the model and builds a page for each tab; later calls reuse
 * the window and reload the pages. Apply sends the edits through ApplyPages and shows the reason
 * when that fails. OK does the same, then may offer to restart the services that use the file, and
 * hides the window.
 */
#include "ConfigSheet.h"

#include <QLabel>
#include <QPushButton>

#include "ConfigApply.h"
#include "ConfigModel.h"
#include "MessageBoxes.h"
#include "MonitorStrings.h"

namespace {

// The restart prompt: its OK and Cancel end it with their ids.
class RestartPrompt : public DialogBase {
public:
    explicit RestartPrompt(QWidget* sheet) : DialogBase(sheet)
    {
        Create({ConfigSheet::kRestartTemplate, MonitorString(IDS_RESTART_TITLE), 201, 60, "MS Shell Dlg", 8, 0,
                {{MakeControl<QLabel>, -1, MonitorString(IDS_RESTART_PROMPT), 12, 12, 180, 10, 0},
                 {MakeControl<QPushButton>, ConfigSheet::kOk, "确定", 44, 36, 50, 14, TemplateStyle::kTabStop},
                 {MakeControl<QPushButton>, ConfigSheet::kCancel, "取消", 106, 36, 50, 14, TemplateStyle::kTabStop}}});
    }

protected:
    // Whatever is not OK, Escape included, ends as a cancel, so no restart happens without a clear
    // yes.
    void OnCommand(int id) override { EndDialog(id == ConfigSheet::kOk ? IDOK : IDCANCEL); }
};

} // namespace

// The sheet's window: its buttons and Escape go to the sheet.
class ConfigSheet::SheetWindow : public DialogBase {
public:
    SheetWindow(ConfigSheet& sheet, QWidget* parent) : DialogBase(parent), m_sheet(sheet)
    {
        // Qt::Dialog makes this a window of its own, although it has a parent.
        setWindowFlags(Qt::Dialog);
        using TemplateStyle::kTabStop;
        Create({kTemplate, MonitorString(sheet.m_title), 333, 239, "MS Shell Dlg", 8, 0,
                {{MakeControl<QPushButton>, kOk, "确定", 166, 220, 50, 14, kTabStop},
                 {MakeControl<QPushButton>, kCancel, "取消", 220, 220, 50, 14, kTabStop},
                 {MakeControl<QPushButton>, kApply, "应用(&A)", 274, 220, 50, 14, kTabStop}}});
    }

protected:
    void OnCommand(int id) override
    {
        if (id == kApply) m_sheet.Apply();
        else if (id == kOk) m_sheet.OnOk();
        else if (id == kCancel || id == IDCANCEL) hide();
    }

private:
    ConfigSheet& m_sheet;
};

// Nothing is created or loaded yet. The model is held by reference and must outlive the sheet, and
// the title is a string id that is looked up when the window is made.
ConfigSheet::ConfigSheet(ConfigModel& model, uint32_t title, std::vector<Tab> tabs,
                         std::vector<PageSettings*> saveOrder)
    : m_model(model), m_title(title), m_tabs(std::move(tabs)), m_saveOrder(std::move(saveOrder))
{
}

// Deleting null does nothing, so a sheet that was never shown needs no special case. The pages are
// children of the window and go with it.
ConfigSheet::~ConfigSheet() { delete m_window.data(); }

void ConfigSheet::Init(QWidget* parent)
{
    m_parent = parent;
    // setParent without flags would reset them and turn the dialog into an embedded child, so the
    // current flags are passed on.
    if (m_window) m_window->setParent(parent, m_window->windowFlags());
}

void ConfigSheet::Show()
{
    if (!m_window) {
        Create();
        m_window->CenterOnParent();
    }
    m_window->Display(true);
    m_window->raise();
}

void ConfigSheet::Create()
{
    m_window = new SheetWindow(*this, m_parent);
    m_pages.clear();
    m_tabBar.reset();
    // The keys must be in the table before ReadValues, which skips items that have no entry.
    m_model.SetUpEntries();
    // A file that cannot be read leaves the sheet without tabs and pages.
    if (!m_model.Load(m_path) || !m_model.ReadValues()) return;
    m_tabBar = std::make_unique<TabBar>();
    m_tabBar->Create(m_window, true);
    m_tabBar->SetFont("Tahoma", 13);
    // The pages come after ReadValues, so the model already holds the file's values when their
    // constructors run OnInit.
    for (const Tab& tab : m_tabs) m_pages.push_back(new ConfigPageWindow(*tab.page, m_window));
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabBar->InsertTab({m_pages[i], MonitorString(m_tabs[i].caption), m_tabs[i].page->Name()});
    QRect client = m_window->rect();
    client.setHeight(client.height() - 2);
    m_tabBar->ReSizeTo(client);
    m_tabBar->SelectPage(0);
}

void ConfigSheet::Configure(const std::string& path)
{
    m_path = path;
    // Without a window only the path is stored, and Show does the loading through Create. With
    // one, each page is told to load its controls again, but only if the new file could be read.
    if (m_window) {
        m_model.SetUpEntries();
        if (m_model.Load(m_path) && m_model.ReadValues())
            for (ConfigPageWindow* page : m_pages) page->OnMessage(ConfigPageWindow::kReload, 0, 0);
    }
    Show();
}

bool ConfigSheet::Apply()
{
    std::string error;
    // Without pages (the file could not be read) there is nothing to write.
    if (m_pages.empty())
        error = m_path + ": the file could not be read, so nothing is written";
    else if (ApplyPages(m_saveOrder, m_model, error))
        return true;
    ShowMessageBox(m_window, MonitorString(IDS_ERROR_CAPTION), error, BoxSign::kError);
    return false;
}

void ConfigSheet::OnOk()
{
    // A file that was not written keeps the sheet open and offers no restart.
    if (!Apply()) return;
    // Without a service control there is nothing to restart, so the question is not asked.
    if (m_control != nullptr && AskRestart()) RestartConfiguredServices(*m_control, m_path);
    m_window->hide();
}

bool ConfigSheet::AskRestart()
{
    RestartPrompt prompt(m_window);
    // The size has to be settled first because the move uses it: with the sheet's centre at x 400
    // and a prompt 200 wide, the left edge goes to 300.
    prompt.adjustSize();
    prompt.move(m_window->geometry().center() - QPoint(prompt.width() / 2, prompt.height() / 2));
    return prompt.DoModal() == IDOK;
}
