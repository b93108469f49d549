/*
 * Turns a window template into a live dialog and routes its events through two virtual methods.
 * Create makes the widgets and connects each button to OnCommand, while timers and posted messages
 * arrive in OnMessage. Closing by Escape also passes through OnCommand, so a derived class that
 * overrides it decides about every such way out.
 */
#include "TemplateDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMetaObject>
#include <QTimer>

TemplateDialog::TemplateDialog(QWidget* parent) : QDialog(parent) {}

void TemplateDialog::Create(const WindowTemplate& window)
{
    // A QDialog is a top-level window by default; this flag lets a page sit inside its parent.
    if ((window.style & TemplateStyle::kChild) != 0) setWindowFlags(Qt::Widget);
    // The font comes first, because the template units are measured from it and all pixel sizes
    // below depend on them.
    setFont(TemplateFont(window));
    const TemplateUnits units = TemplateUnitsOf(font());
    resize(TemplateToPixels(QRect(0, 0, window.cx, window.cy), units).size());
    SetControlText(this, window.title);
    for (const TemplateControl& control : window.controls) {
        QWidget* widget = control.make(this);
        SetControlId(widget, control.id);
        QRect geometry = TemplateToPixels(QRect(control.x, control.y, control.cx, control.cy), units);
        // A combo box's height in a template is that of its dropped list; the control is as high
        // as its selection field.
        if (qobject_cast<QComboBox*>(widget) != nullptr) geometry.setHeight(widget->sizeHint().height());
        widget->setGeometry(geometry);
        SetControlText(widget, control.text);
        widget->setEnabled((control.style & TemplateStyle::kDisabled) == 0);
        // Only the Tab bit is cleared, so a control that takes focus by a click still does.
        if ((control.style & TemplateStyle::kTabStop) == 0)
            widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(widget->focusPolicy() & ~Qt::TabFocus));
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            connect(button, &QAbstractButton::clicked, this, [this, id = control.id] { OnCommand(id); });
    }
}

int TemplateDialog::DoModal() { return exec(); }

void TemplateDialog::EndDialog(int result) { done(result); }

void TemplateDialog::SetTimer(uint64_t id, int milliseconds)
{
    // A reference into the map: a new id starts as null and the timer made below is stored in
    // place.
    QTimer*& timer = m_timers[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnMessage(WM_TIMER, id, 0); });
    }
    timer->start(milliseconds);
}

void TemplateDialog::KillTimer(uint64_t id)
{
    const auto timer = m_timers.find(id);
    if (timer == m_timers.end()) return;
    timer->second->stop();
    // Deleted later, not at once, since KillTimer may be called from OnMessage while this very
    // timer is still emitting.
    timer->second->deleteLater();
    m_timers.erase(timer);
}

bool TemplateDialog::OnMessage(uint32_t, uint64_t, int64_t) { return false; }

void TemplateDialog::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // A queued call is an event of this window's thread: one thread's posts keep their order, and
    // the window's end drops those still waiting.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { OnMessage(message, wParam, lParam); }, Qt::QueuedConnection);
}

void TemplateDialog::OnCommand(int id)
{
    if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

// Replaces QDialog's own reject, so that the window closes only if OnCommand ends it.
void TemplateDialog::reject() { OnCommand(IDCANCEL); }
