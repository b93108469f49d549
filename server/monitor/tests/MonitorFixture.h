#pragma once
// The monitor in the test's process over the test back end: its own runtime folder for the
// named window, the boxes caught, the pending states polled at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeServiceManager.h"
#include "MainDialog.h"
#include "Monitor.h"
#include "ScopedEnvFolder.h"

namespace MonitorTest {

class MonitorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(m_runtime.Folder().c_str(), 0700);
        m_monitor.Control().SetPolling(1, 2000);
        m_monitor.SetBox([this](const std::string&, const std::string& text) { m_boxes.push_back(text); });
    }
    void Create() { ASSERT_EQ(m_monitor.CreateMonitorWindow(), 0); }

    // Runs the body while the main dialog is open (modally), then closes it.
    void WithMainDialog(const std::function<void(MainDialog&)>& body)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            MainDialog* dialog = m_monitor.Dialog();
            if (dialog == nullptr) return;
            ran = true;
            body(*dialog);
            dialog->EndDialog(IDOK);
        });
        m_monitor.OpenMainDialog();
        EXPECT_TRUE(ran) << "the main dialog did not open";
    }

    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    FakeServiceManager m_manager;
    Monitor m_monitor{m_manager};
    std::vector<std::string> m_boxes;
};

} // namespace MonitorTest
