/*
 * Asks for a computer's name and adds it to the monitor's machines. The constructor builds,
 * centres and shows the modal window; its OK changes the machine list through the monitor's
 * service control and has the services scanned at once.
 */
#include "ConnectDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "Monitor.h"
#include "MonitorStrings.h"

namespace {

using TemplateStyle::kTabStop;

const WindowTemplate kConnectTemplate = {
    ConnectDialog::kTemplate, "连接到远程计算机", 200, 58, "MS Shell Dlg", 8, 0,
    {{MakeLabel, ConnectDialog::kLabel, "计算机名称:", 8, 10, 50, 9, 0},
     {MakeControl<QLineEdit>, ConnectDialog::kName, "", 60, 8, 132, 12, kTabStop},
     {MakeControl<QPushButton>, IDOK, "&确定", 30, 36, 48, 14, kTabStop},
     {MakeControl<QPushButton>, IDCANCEL, "&取消", 84, 36, 48, 14, kTabStop},
     {MakeControl<QPushButton>, ConnectDialog::kBrowse, "&浏览", 138, 36, 48, 14, kTabStop}}};

} // namespace

ConnectDialog::ConnectDialog(Monitor& monitor, QWidget* parent) : TemplateDialog(parent), m_monitor(monitor)
{
    Create(kConnectTemplate);
    qobject_cast<QPushButton*>(GetDlgItem(IDOK))->setDefault(true);
    setModal(true);
    CenterOnWorkArea(this);
    GetDlgItem(kName)->setFocus();
}

void ConnectDialog::OnCommand(int id)
{
    if (id == IDOK) {
        // The name is cut before the prefix is added: "fileserver-backup" becomes
        // "\\FILESERVER-BACK". An empty box closes the dialog and changes nothing.
        const QString typed = qobject_cast<QLineEdit*>(GetDlgItem(kName))->text().left(kNameLength).toUpper();
        if (!typed.isEmpty()) {
            m_monitor.Control().ConnectMachine("\\\\" + typed.toStdString());
            // The scan timer's message is sent by hand, so the new machine's services need not
            // wait for the next tick.
            m_monitor.MonitorWndProc(WM_TIMER, Monitor::kScanTimer, 0);
        }
        EndDialog(IDOK);
    } else if (id == kBrowse) {
        // No browser of the network's computers here.
        m_monitor.ShowBox(MonitorString(IDS_ERROR_CAPTION),
                          "There is no browser of the network's computers on this system: type the computer's name.");
    } else {
        TemplateDialog::OnCommand(id);
    }
}
