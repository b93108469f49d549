#pragma once
// The main dialog (template 101): the list of services (owner-drawn rows with the running or
// stopped bitmap), the log of operations (at most 100 lines since it was last emptied), the
// buttons for every command and the status bar with the selected service's description.
#include <QListWidget>
#include <QStatusBar>

#include "TemplateDialog.h"

class Monitor;

class MainDialog : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kTemplate = 101;
    enum Control : int {
        kHeading = 110,
        kServiceList = 115,
        kLogList = 116,
        kStart = 117,
        kStop = 118,
        kRestart = 119,
        kExitButton = 120,
        kServiceManager = 121,
        kConnect = 126,
        kDisconnect = 127,
        kConfigure = 128,
        kStatusBar = 109,
    };
    // Private messages: refresh the list; an operation (wParam the row, lParam the operation);
    // configure (wParam the row).
    enum Message : uint32_t { kRefresh = 1025, kOperation = 1026, kConfigureRow = 1027 };
    static constexpr int kRowHeight = 16;
    static constexpr int kLogLimit = 100;

    explicit MainDialog(Monitor& monitor);

    void AddLogLine(const std::string& line);
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    QListWidget* Services() const { return m_services; }
    QListWidget* Log() const { return m_log; }
    QStatusBar* StatusBar() const { return m_statusBar; }

protected:
    void OnCommand(int id) override;
    void changeEvent(QEvent* event) override;

private:
    void Fill();
    void Refresh();
    void OnSelected(int row);
    void SetButton(int id, bool enabled);
    // The buttons of the three operations: off while the operation runs on the selected row.
    void RunOnSelected(int button, uint32_t operation);

    Monitor& m_monitor;
    QListWidget* m_services;
    QListWidget* m_log;
    QStatusBar* m_statusBar;
    int m_logCount = 0;
};
