#include "ConnectDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "Monitor.h"
#include "MonitorStrings.h"
#include "platform/ui/StaticControls.h"

namespace {

const DialogTemplate kConnectTemplate = {
    ConnectDialog::kTemplate, u"连接到远程计算机", 200, 58, u"MS Shell Dlg", 8, 0,
    {{MakeStaticNoWrap, ConnectDialog::kLabel, u"计算机名称:", 8, 10, 50, 9, 0},
     {MakeControl<QLineEdit>, ConnectDialog::kName, u"", 60, 8, 132, 12, WS_TABSTOP},
     {MakeControl<QPushButton>, IDOK, u"&确定", 30, 36, 48, 14, WS_TABSTOP},
     {MakeControl<QPushButton>, IDCANCEL, u"&取消", 84, 36, 48, 14, WS_TABSTOP},
     {MakeControl<QPushButton>, ConnectDialog::kBrowse, u"&浏览", 138, 36, 48, 14, WS_TABSTOP}}};

} // namespace

ConnectDialog::ConnectDialog(Monitor& monitor, QWidget* parent) : Dialog(parent), m_monitor(monitor)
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
        const QString typed = qobject_cast<QLineEdit*>(GetDlgItem(kName))->text().left(kNameLength).toUpper();
        if (!typed.isEmpty()) {
            m_monitor.Control().ConnectMachine("\\\\" + typed.toStdString());
            m_monitor.MonitorWndProc(WM_TIMER, Monitor::kScanTimer, 0);
        }
        EndDialog(IDOK);
    } else if (id == kBrowse) {
        // No browser of the network's computers here.
        m_monitor.ShowBox(MonitorString(IDS_ERROR_CAPTION),
                          "There is no browser of the network's computers on this system: type the computer's name.");
    } else {
        Dialog::OnCommand(id);
    }
}
