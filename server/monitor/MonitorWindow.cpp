/*
 * Ties the named window to Qt's event loop: when a message from another process arrives, the
 * notifier calls ReadPosted, which sends it through OnMessage to the monitor.
 */
#include "MonitorWindow.h"

#include "Monitor.h"

MonitorWindow::MonitorWindow(Monitor& monitor) : m_monitor(monitor) {}

int MonitorWindow::CreateEndpoint()
{
    int created = m_endpoint.Create();
    if (created != 0) return created;
    // There is a handle to watch only once Create has succeeded.
    m_notifier = std::make_unique<QSocketNotifier>(m_endpoint.GetHandle(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &MonitorWindow::ReadPosted);
    return 0;
}

bool MonitorWindow::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    return m_monitor.MonitorWndProc(message, wParam, lParam) || TemplateDialog::OnMessage(message, wParam, lParam);
}

void MonitorWindow::ReadPosted()
{
    NW::NWWindowMessage message;
    // One activation may stand for several messages, so the queue is read until it is empty.
    while (m_endpoint.Receive(message)) {
        // A handler may destroy the window; the rest of the queue goes with it.
        QPointer<MonitorWindow> alive = this;
        OnMessage(message.message, message.wparam, message.lparam);
        if (alive.isNull()) return;
    }
}
