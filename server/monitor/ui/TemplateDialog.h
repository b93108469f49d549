#pragma once
// A window of the monitor made from a template: a dialog run modally or modeless, a page inside
// another window, or the hidden window. It takes messages (posted ones and its timers' WM_TIMER)
// in OnMessage, and a click on a button of the template as OnCommand with the button's id.
#include <QDialog>
#include <cstdint>
#include <map>

#include "WindowControls.h"
#include "WindowMessages.h"
#include "WindowTemplate.h"

class QTimer;

class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    explicit TemplateDialog(QWidget* parent = nullptr);

    // Sets the font, the size in pixels and the title, and makes the controls with their ids,
    // texts and styles.
    void Create(const WindowTemplate& window);

    // Runs the dialog modally; the result is the id given to EndDialog.
    int DoModal();
    void EndDialog(int result);

    QWidget* GetDlgItem(int id) const { return ::GetDlgItem(this, id); }

    // WM_TIMER with the id every period until KillTimer; setting an id again restarts it.
    void SetTimer(uint64_t id, int milliseconds);
    void KillTimer(uint64_t id);

    // True when handled; the base handles none.
    virtual bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    // OnMessage on the UI thread after what was posted before; dropped when the window is gone
    // by then. Any thread may post.
    void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);

protected:
    // IDOK and IDCANCEL end the dialog with that id.
    virtual void OnCommand(int id);
    // Escape and the close box.
    void reject() override;

private:
    std::map<uint64_t, QTimer*> m_timers;
};
