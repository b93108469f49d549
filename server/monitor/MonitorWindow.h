#pragma once
// The monitor's hidden window (class text 103, title text 102, never shown): the named window
// that other copies post to, the timers, the tray icon's messages. Its messages go to
// `Monitor::MonitorWndProc`.
#include <QSocketNotifier>
#include <memory>

#include "MonitorEndpoint.h"
#include "TemplateDialog.h"

class Monitor;

class MonitorWindow : public TemplateDialog {
    Q_OBJECT

public:
    explicit MonitorWindow(Monitor& monitor);

    // Makes the named window: 0, or its error.
    int CreateEndpoint();
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    // The datagrams posted by other processes.
    void ReadPosted();

    Monitor& m_monitor;
    MonitorEndpoint m_endpoint;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
