// The service wrapper's state flow with a service of the test's own: the start refused by
// OnInit, the stop control reaching the body from another thread, the controls routed to their
// operations, and the command line forms that carry out nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Win32Service.h"

using namespace std::chrono_literals;

namespace {

// Its constructor argument is what OnInit returns, so one class covers both the refused start (0)
// and the accepted one (1). OnStop sets the flag that Run polls, and the control hooks append to
// m_controls in the order they are called.
class TestService : public Win32Service {
public:
    explicit TestService(int accept) : Win32Service("LvTestService", "Test", nullptr, 3), m_accept(accept) {}
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_runs{0};
    std::vector<uint32_t> m_controls;

protected:
    int OnInit() override { return m_accept; }
    int Run() override
    {
        // Counted before the loop, so a test that sees m_runs above 0 knows the body has been
        // entered.
        ++m_runs;
        while (!m_stopped) std::this_thread::sleep_for(1ms);
        return 0;
    }
    void OnStop() override { m_stopped = true; }
    void OnInterrogate() override { m_controls.push_back(SERVICE_CONTROL_INTERROGATE); }
    void OnPause() override { m_controls.push_back(SERVICE_CONTROL_PAUSE); }
    int OnUserControl(uint32_t control) override
    {
        m_controls.push_back(control);
        return 0;
    }

private:
    int m_accept;
};

// OnInit returning 0 must end in the stopped state with a non-zero exit code, and the body must
// never be entered.
TEST(Win32ServiceTest, RefusedStartStopsWithoutRunning)
{
    TestService service(0);
    service.ServiceMain(0, nullptr);
    EXPECT_EQ(service.GetStatus().dwCurrentState, Win32Service::SERVICE_STOPPED);
    EXPECT_NE(service.GetStatus().dwWin32ExitCode, 0u);
    EXPECT_EQ(service.m_runs, 0);
}

TEST(Win32ServiceTest, StopControlEndsTheBody)
{
    TestService service(1);
    // ServiceMain returns only after the body does, so it gets a thread of its own while the test
    // thread plays the control sender.
    std::thread main([&] { service.ServiceMain(0, nullptr); });
    while (service.m_runs == 0) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(service.GetStatus().dwCurrentState, Win32Service::SERVICE_RUNNING);
    service.ControlHandler(Win32Service::SERVICE_CONTROL_PAUSE);
    service.ControlHandler(Win32Service::SERVICE_CONTROL_INTERROGATE);
    // Windows reserves 128 to 255 for user-defined controls. 127 lies just below that range and
    // must not reach OnUserControl, while 200 must, which is why only 200 is in the expected list.
    service.ControlHandler(127);
    service.ControlHandler(200);
    service.ControlHandler(Win32Service::SERVICE_CONTROL_STOP);
    main.join();
    EXPECT_EQ(service.GetStatus().dwCurrentState, Win32Service::SERVICE_STOPPED);
    EXPECT_EQ(service.GetExitCode(), 0);
    EXPECT_EQ(service.m_controls, (std::vector<uint32_t>{Win32Service::SERVICE_CONTROL_PAUSE,
                                                         Win32Service::SERVICE_CONTROL_INTERROGATE, 200}));
}

TEST(Win32ServiceTest, CommandLinesThatAreNoCommand)
{
    TestService service(1);
    // Writable arrays, because argv is char** and string literals cannot bind to it. Each list
    // ends with a null pointer as main's does, and the count passed leaves that out.
    char program[] = "prog", start[] = "-s", other[] = "x";
    char* none[] = {program, nullptr};
    char* withStart[] = {program, start, nullptr};
    char* withOther[] = {program, other, nullptr};
    EXPECT_EQ(service.HandleCommandLine(1, none), 0);
    EXPECT_EQ(service.HandleCommandLine(2, withStart), 0);
    EXPECT_EQ(service.HandleCommandLine(2, withOther), 0);
    // Not started by systemd: the dispatcher fails as one without a control manager.
    unsetenv("INVOCATION_ID");
    EXPECT_EQ(service.RunDispatcher(), 0);
    EXPECT_EQ(service.GetStatus().dwWin32ExitCode, Win32Service::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    EXPECT_EQ(service.GetExitCode(), 1);
}

TEST(Win32ServiceTest, UnitFolderFollowsTheEnvironment)
{
    // A value inherited from the caller's environment would hide the default folder.
    unsetenv(Win32Service::kUnitFolderVariable);
    EXPECT_EQ(Win32Service::UnitFolder(), "/etc/systemd/system");
    setenv(Win32Service::kUnitFolderVariable, "/tmp/units", 1);
    TestService service(1);
    EXPECT_EQ(service.UnitPath(), "/tmp/units/LvTestService.service");
    unsetenv(Win32Service::kUnitFolderVariable);
}

} // namespace
