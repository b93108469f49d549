// The monitor as processes and against real services, under Xvfb: the second start, "--kill",
// the elevated copy's three arguments and a loop that ends without the Exit command, with the
// systemctl stand-in first on PATH; then the monitor's window pressed with xdotool starts,
// stops and restarts a real QRZMaster whose unit "QRZMaster -i" wrote.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EndStrayProcesses.h"
#include "FakeServiceManager.h"
#include "MainDialog.h"
#include "Monitor.h"
#include "MonitorEndpoint.h"
#include "MonitorResources.h"
#include "MonitorStrings.h"
#include "ProcessTools.h"
#include "RawRtmpClient.h"
#include "ScopedEnvFolder.h"
#include "SystemctlServiceManager.h"
#include "TempFolder.h"

namespace {

using namespace MasterTest;
using State = ServiceManager::State;

// What a command prints.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The windows named `name`, one id a line, by the UTF-8 name that window managers show
// (_NET_WM_NAME). xdotool's --name reads WM_NAME, which Qt writes as Latin-1 text outside a UTF-8
// locale, so a Chinese title would not match where the environment sets no locale.
std::string WindowsNamed(const std::string& name)
{
    std::string found;
    std::istringstream windows(Output("xdotool search --name . 2>/dev/null"));
    for (std::string window; std::getline(windows, window);)
        if (Output("LC_ALL=C.UTF-8 xprop -notype -id " + window + " _NET_WM_NAME 2>/dev/null") ==
            "_NET_WM_NAME = \"" + name + "\"\n")
            found += window + "\n";
    return found;
}

pid_t WindowOwner()
{
    RunningMonitor running;
    return FindRunningMonitor(running) ? running.pid : 0;
}

// The window of a box captioned 257 on the screen, once there is one ("" after 10 s).
std::string WaitForBox()
{
    std::string found;
    WaitUntil([&] { return !(found = WindowsNamed("错误")).empty(); }, 10000ms);
    return found.substr(0, found.find('\n'));
}

// Return answers the box; the key goes up again even though the box is gone by then, so that it
// does not repeat.
void AnswerBox(const std::string& box)
{
    std::system(("xdotool key --window " + box + " Return 2>/dev/null; xdotool keyup Return").c_str());
}

bool PostToMonitor(uint32_t message, uint64_t wparam)
{
    RunningMonitor running;
    return FindRunningMonitor(running) && running.link.Post(message, wparam, 0);
}

// The stand-in systemctl first on PATH, its units in "local" of its folder.
class StandInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(m_runtime.Folder().c_str(), 0700);
        fs::copy_file(SYSTEMCTL_STAND_IN, m_bin.File("systemctl"));
        // A copy of its own, so that "--kill" meets only the copies that this test starts.
        fs::copy_file(QRZMONITOR_PATH, m_bin.File("QRZMonitor"));
        m_path = std::getenv("PATH");
        setenv("PATH", (m_bin.Path() + ":" + m_path).c_str(), 1);
        setenv("FAKE_SYSTEMCTL", m_state.Path().c_str(), 1);
        fs::create_directories(Units());
    }
    void TearDown() override
    {
        for (pid_t pid : m_started)
            if (WaitExit(pid, 0ms) < 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        setenv("PATH", m_path.c_str(), 1);
    }
    std::string Units() const { return m_state.File("local"); }
    std::string Calls() const { return ReadFile(m_state.File("calls")); }
    pid_t StartMonitor(const std::vector<std::string>& arguments = {}, const std::string& output = "")
    {
        pid_t pid = Spawn(m_bin.File("QRZMonitor"), arguments, "/", static_cast<uid_t>(-1), output);
        m_started.push_back(pid);
        return pid;
    }
    // A normal start, once its window answers.
    pid_t RunningMonitor()
    {
        pid_t pid = StartMonitor();
        EXPECT_TRUE(WaitUntil([&] { return WindowOwner() == pid; }, 10000ms));
        return pid;
    }

    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    NW::test::TempFolder m_bin;
    NW::test::TempFolder m_state;
    NW::test::TempFolder m_scratch;
    std::string m_path;
    std::vector<pid_t> m_started;
};

using MonitorProcessTest = StandInFixture;

TEST_F(MonitorProcessTest, SecondStartShowsTheRunningCopyAndEndsWithZero)
{
    const pid_t first = RunningMonitor();
    const std::string console = m_scratch.File("second");
    const pid_t second = StartMonitor({}, console);
    // The box of the second copy, captioned 257.
    const std::string box = WaitForBox();
    ASSERT_FALSE(box.empty());
    EXPECT_NE(ReadFile(console).find(MonitorString(IDS_ALREADY_RUNNING)), std::string::npos) << ReadFile(console);
    EXPECT_EQ(WaitExit(second, 0ms), -1) << "the second copy ended before its box was answered";
    AnswerBox(box);
    EXPECT_EQ(WaitExit(second, 10000ms), 0);
    EXPECT_EQ(WindowOwner(), first);
    ASSERT_TRUE(PostToMonitor(kMonitorWmCommand, kMonitorExitCommand));
    EXPECT_EQ(WaitExit(first, 10000ms), 0);
    EXPECT_EQ(WindowOwner(), 0);
}

// Two copies started together: one makes the window, the other tells of it and ends with 0.
TEST_F(MonitorProcessTest, OfTwoCopiesStartedTogetherOneRuns)
{
    const pid_t copies[] = {StartMonitor({}, m_scratch.File("a")), StartMonitor({}, m_scratch.File("b"))};
    const std::string box = WaitForBox();
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(WaitUntil([&] { return WindowOwner() == copies[0] || WindowOwner() == copies[1]; }, 10000ms));
    const int owner = WindowOwner() == copies[0] ? 0 : 1;
    EXPECT_NE(ReadFile(m_scratch.File(owner == 0 ? "b" : "a")).find(MonitorString(IDS_ALREADY_RUNNING)), std::string::npos);
    AnswerBox(box);
    EXPECT_EQ(WaitExit(copies[1 - owner], 10000ms), 0);
    ASSERT_TRUE(PostToMonitor(kMonitorWmCommand, kMonitorExitCommand));
    EXPECT_EQ(WaitExit(copies[owner], 10000ms), 0);
}

TEST_F(MonitorProcessTest, KillEndsTheRunningCopyAndWithoutOneEndsWithZero)
{
    EXPECT_EQ(WaitExit(StartMonitor({"--kill"}), 10000ms), 0);
    EXPECT_EQ(WaitExit(StartMonitor({"--kill", "extra"}), 5000ms), 1) << "an unusable command line ends with 1";
    const pid_t running = RunningMonitor();
    // A second start waiting in its box is a copy of the program without the window: killed too.
    const pid_t waiting = StartMonitor();
    ASSERT_FALSE(WaitForBox().empty());
    EXPECT_EQ(WaitExit(StartMonitor({"--kill"}), 15000ms), 0);
    EXPECT_EQ(WaitExit(running, 1000ms), 0) << "the Exit command ends the copy with 0";
    EXPECT_EQ(WaitExit(waiting, 1000ms), 128 + SIGKILL);
    EXPECT_EQ(WindowOwner(), 0);
}

// A window of the monitor's name whose lock names a process of another program: "--kill"
// ends nothing of it and reports that the copy could not be closed.
TEST_F(MonitorProcessTest, KillLeavesAProcessThatIsNotTheMonitor)
{
    NW::NWMessageWindow window;
    ASSERT_EQ(window.Create(MonitorWindowName().c_str()), 0);
    const pid_t other = Spawn("/bin/sleep", {"30"});
    m_started.push_back(other);
    const std::string lock = NW::nw_window_socket_path(MonitorWindowName().c_str()) + ".pid";
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const std::string pid = std::to_string(other);
    ASSERT_EQ(write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    EXPECT_EQ(WaitExit(StartMonitor({"--kill"}), 10000ms), 2);
    EXPECT_TRUE(Running(other));
    close(fd);
    unlink(lock.c_str());
}

TEST_F(MonitorProcessTest, ThreeArgumentsCloseTheRunningCopyCarryOutTheOperationAndStay)
{
    std::ofstream(Units() + "/QRZ.service") << "[Unit]\nDescription=Server\n[Service]\nExecStart=/opt/QRZMaster\n";
    const pid_t first = RunningMonitor();
    for (const char* unusable : {"2", "x", "3x", ""}) EXPECT_EQ(WaitExit(StartMonitor({unusable, "QRZ", ""}), 5000ms), 1);
    EXPECT_EQ(WindowOwner(), first);
    const pid_t elevated = StartMonitor({"3", "QRZ", ""});
    EXPECT_EQ(WaitExit(first, 11000ms), 0);
    ASSERT_TRUE(WaitUntil([&] { return Calls().find("--no-block start QRZ.service") != std::string::npos; }, 10000ms))
        << Calls();
    ASSERT_TRUE(WaitUntil([&] { return WindowOwner() == elevated; }, 10000ms));
    // The stand-in's start answers "activating" twice, then "active": the copy polled it there.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(Units() + "/QRZ.service.state") == "active"; }, 10000ms));
    EXPECT_EQ(WaitExit(elevated, 2000ms), -1) << "the copy stays as the monitor";
    ASSERT_TRUE(PostToMonitor(kMonitorWmCommand, kMonitorExitCommand));
    EXPECT_EQ(WaitExit(elevated, 10000ms), 0);
}

TEST_F(MonitorProcessTest, LoopEndedWithoutTheExitCommandStillEndsTheProgram)
{
    const pid_t monitor = RunningMonitor();
    // WM_CLOSE: the hidden window is destroyed, which ends the message loop.
    ASSERT_TRUE(PostToMonitor(WM_CLOSE, 0));
    EXPECT_EQ(WaitExit(monitor, 10000ms), 0);
    EXPECT_EQ(WindowOwner(), 0);
}

// The monitor's own code in this process over systemctl, its window on the X screen pressed
// with xdotool; the stand-in runs the units' programs for real.
class RealServiceTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        chmod(m_dir.Path().c_str(), 0755);
        for (const char* folder : {"Config", "Apps/main", "log"}) fs::create_directories(m_folder + folder);
        for (auto [from, name] : {std::pair{QRZMASTER_PATH, "QRZMaster"}, {QRZCORE_PATH, "QRZCore"},
                                  {QRZCONV_PATH, "QRZConv"}})
            fs::copy_file(from, m_folder + name);
        std::ofstream(m_folder + "Apps/main/main.js") << "setInterval(() => {}, 1000);\n";
        std::ofstream(m_folder + "Config/QRZ_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">0</PrefItem>\n"
            << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << m_port
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << RawRtmp::FreePort() << "</PrefItem>\n"
            << "</ServerRoot></ConfigurationRoot>\n";
        std::ofstream(m_state.File("exec"));
        for (const std::string& program : {m_folder + "QRZMaster", std::string(QRZAS_PATH)}) {
            std::string command = "QRZ_UNIT_FOLDER='" + Units() + "' '" + program + "' -i >/dev/null 2>&1";
            std::system(command.c_str());
        }
    }
    void TearDown() override
    {
        if (pid_t master = Master()) kill(master, SIGKILL);
        QRZMaster::EndStrayProcesses(m_folder, false);
        StandInFixture::TearDown();
    }
    pid_t Master() const
    {
        const std::string pid = ReadFile(Units() + "/QRZ.service.pid");
        return !pid.empty() && Running(std::stoi(pid)) ? std::stoi(pid) : 0;
    }
    pid_t Core() const
    {
        for (const ProcessInfo& child : Children(Master()))
            if (child.name == "QRZCore") return child.pid;
        return 0;
    }
    bool Listening() const { return !Output("ss -Hltn 'sport = :" + std::to_string(m_port) + "'").empty(); }
    // Waits while the dialog's loop runs.
    static bool Wait(const std::function<bool()>& condition, int milliseconds)
    {
        for (int waited = 0; !condition(); waited += 50) {
            if (waited >= milliseconds) return false;
            QTest::qWait(50);
        }
        return true;
    }
    // The pointer onto the button on the X screen and a click.
    static void Press(MainDialog& dialog, int id)
    {
        const QPoint centre = GetDlgItem(&dialog, id)->geometry().center();
        std::system(("xdotool mousemove --window " + std::to_string(dialog.winId()) + " " + std::to_string(centre.x()) +
                     " " + std::to_string(centre.y()) + " click 1")
                        .c_str());
    }
    static bool Logged(MainDialog& dialog, const std::string& line)
    {
        return !dialog.Log()->findItems(QString::fromStdString(line), Qt::MatchExactly).isEmpty();
    }
    std::string Tip(Monitor& monitor) const
    {
        TrayIcon shown;
        return FindTrayIcon(monitor.Window(), Monitor::kTrayIconId, shown) ? shown.tip
                                                                             : "";
    }
    bool RowRunning(MainDialog& dialog, int row) const
    {
        return dialog.Services()->item(row)->data(Qt::UserRole).toInt() == IDB_SERVICE_RUNNING;
    }

    NW::test::TempFolder m_dir;
    std::string m_folder = m_dir.Path() + "/";
    uint16_t m_port = RawRtmp::FreePort();
};

TEST_F(RealServiceTest, StartStopAndRestartTheMasterFromTheMainDialog)
{
    SystemctlServiceManager manager;
    Monitor monitor(manager);
    std::vector<std::string> boxes;
    monitor.SetBox([&](const std::string&, const std::string& text) { boxes.push_back(text); });
    ASSERT_EQ(monitor.CreateMonitorWindow(), 0);
    ASSERT_EQ(monitor.Control().Services().size(), 2u) << (boxes.empty() ? Calls() : boxes[0]);
    EXPECT_EQ(monitor.Control().Services()[0].imagePath, m_folder + "QRZMaster");
    EXPECT_EQ(Tip(monitor), MonitorFormatNumbers(IDS_TIP_NONE_RUNNING, 2));
    bool ran = false;
    QTimer::singleShot(0, [&] {
        MainDialog& dialog = *monitor.Dialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_EQ(dialog.Services()->currentRow(), 0);
        Press(dialog, MainDialog::kStart);
        ASSERT_TRUE(Wait([&] { return Logged(dialog, MonitorFormat(IDS_STARTED, "QRZ")); }, 20000)) << Calls();
        EXPECT_TRUE(Logged(dialog, MonitorFormat(IDS_STARTING, "QRZ")));
        const pid_t master = Master();
        ASSERT_NE(master, 0);
        ASSERT_TRUE(Wait([&] { return Core() != 0 && Listening(); }, 10000)) << ReadFile(Units() + "/QRZ.service.out");
        // The two-second check shows it in the list, the buttons and the tip.
        ASSERT_TRUE(Wait([&] { return RowRunning(dialog, 0) && GetDlgItem(&dialog, MainDialog::kStop)->isEnabled(); }, 5000));
        EXPECT_FALSE(RowRunning(dialog, 1));
        EXPECT_EQ(Tip(monitor), MonitorFormatNumbers(IDS_TIP_SOME_RUNNING, 2, 1));

        Press(dialog, MainDialog::kStop);
        ASSERT_TRUE(Wait([&] { return Logged(dialog, MonitorFormat(IDS_STOPPED, "QRZ")); }, 20000)) << Calls();
        EXPECT_TRUE(Logged(dialog, MonitorFormat(IDS_STOPPING, "QRZ")));
        EXPECT_FALSE(Running(master));
        EXPECT_TRUE(Wait([&] { return !Listening(); }, 5000));
        ASSERT_TRUE(Wait([&] { return !RowRunning(dialog, 0) && GetDlgItem(&dialog, MainDialog::kStart)->isEnabled(); }, 5000));
        EXPECT_EQ(Tip(monitor), MonitorFormatNumbers(IDS_TIP_NONE_RUNNING, 2));

        Press(dialog, MainDialog::kStart);
        ASSERT_TRUE(Wait([&] { return Master() != 0 && GetDlgItem(&dialog, MainDialog::kRestart)->isEnabled(); }, 20000));
        const pid_t before = Master();
        Press(dialog, MainDialog::kRestart);
        ASSERT_TRUE(Wait([&] { return Logged(dialog, MonitorFormat(IDS_RESTARTED, "QRZ")); }, 30000)) << Calls();
        EXPECT_TRUE(Logged(dialog, MonitorFormat(IDS_RESTARTING, "QRZ")));
        EXPECT_NE(Master(), 0);
        EXPECT_NE(Master(), before);
        EXPECT_FALSE(Running(before));
        EXPECT_TRUE(Wait([&] { return Core() != 0 && Listening(); }, 10000));
        ran = true;
        dialog.EndDialog(IDOK);
    });
    monitor.OpenMainDialog();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// The program itself: its main dialog opened through its window (command 104), the buttons at
// their template places pressed with xdotool. A press that comes before the two-second check has
// enabled the button is repeated.
TEST_F(RealServiceTest, TheProgramsButtonsStartStopAndRestartTheMaster)
{
    const pid_t monitor = RunningMonitor();
    ASSERT_TRUE(PostToMonitor(kMonitorWmCommand, Monitor::kOpenMonitor));
    std::string window;
    ASSERT_TRUE(WaitUntil([&] {
        window = WindowsNamed(MonitorString(IDS_TITLE));
        return !window.empty();
    }, 10000ms));
    window = window.substr(0, window.find('\n'));
    // The centres of buttons 117, 118 and 119: (265 + 39, 54 + 7), (265 + 39, 71 + 7), (265 + 39, 88 + 7)
    // dialog units at base units 6 x 13.
    const auto press = [&](int y) {
        std::system(("xdotool mousemove --window " + window + " 456 " + std::to_string(y) + " click 1").c_str());
    };
    const auto pressUntil = [&](int y, const std::function<bool()>& done) {
        for (int i = 0; i < 8; ++i) {
            press(y);
            if (WaitUntil(done, 3000ms)) return true;
        }
        return false;
    };
    ASSERT_TRUE(pressUntil(99, [&] { return Core() != 0 && Listening(); })) << ReadFile(Units() + "/QRZ.service.out");
    const pid_t master = Master();
    ASSERT_TRUE(pressUntil(126, [&] { return !Listening() && !Running(master); }));
    ASSERT_TRUE(pressUntil(99, [&] { return Master() != 0 && Listening(); }));
    const pid_t before = Master();
    ASSERT_TRUE(pressUntil(154, [&] { return Master() != 0 && Master() != before && Listening(); }));
    EXPECT_FALSE(Running(before));
    ASSERT_TRUE(PostToMonitor(kMonitorWmCommand, kMonitorExitCommand));
    EXPECT_EQ(WaitExit(monitor, 10000ms), 0);
}

// The same against systemd itself, where it runs: the units that "-i" installs (and starts),
// removed again by "-u".
TEST(RealSystemdTest, StopStartAndRestartTheInstalledMaster)
{
    const std::string init = ReadFile("/proc/1/comm");
    if (init != "systemd\n")
        GTEST_SKIP() << "PID 1 is \"" << init.substr(0, init.find('\n'))
                     << "\", not systemd: there is no service manager to run the units";
    if (geteuid() != 0) GTEST_SKIP() << "installing units into /etc/systemd/system needs root";
    NW::test::TempFolder dir;
    const std::string folder = dir.Path() + "/";
    chmod(dir.Path().c_str(), 0755);
    for (const char* sub : {"Config", "Apps/main", "log"}) fs::create_directories(folder + sub);
    for (auto [from, name] : {std::pair{QRZMASTER_PATH, "QRZMaster"}, {QRZCORE_PATH, "QRZCore"}, {QRZCONV_PATH, "QRZConv"}})
        fs::copy_file(from, folder + name);
    const uint16_t port = RawRtmp::FreePort();
    std::ofstream(folder + "Config/QRZ_Configure.xml")
        << "<ConfigurationRoot><ServerRoot>\n<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << port
        << "</ValueItem></PrefListItem>\n<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << RawRtmp::FreePort()
        << "</PrefItem>\n</ServerRoot></ConfigurationRoot>\n";
    const auto listening = [port] { return !Output("ss -Hltn 'sport = :" + std::to_string(port) + "'").empty(); };
    for (const std::string& program : {folder + "QRZMaster", std::string(QRZAS_PATH)})
        std::system(("'" + program + "' -i >/dev/null 2>&1").c_str());
    SystemctlServiceManager manager;
    std::vector<std::string> log, boxes;
    ServiceControl control(manager, {[&](const std::string& line) { log.push_back(line); },
                                     [&](const std::string&, const std::string& text) { boxes.push_back(text); }});
    EXPECT_TRUE(control.ScanServices());
    bool found = false;
    for (const ServiceRecord& service : control.Services()) found = found || service.imagePath == folder + "QRZMaster";
    EXPECT_TRUE(found);
    EXPECT_TRUE(control.ControlSuiteService("QRZ", nullptr, "", ServiceControl::kStop));
    EXPECT_TRUE(WaitUntil([&] { return !listening(); }, 10000ms));
    EXPECT_TRUE(control.ControlSuiteService("QRZ", nullptr, "", ServiceControl::kStart));
    EXPECT_TRUE(WaitUntil(listening, 10000ms));
    const std::string before = Output("systemctl show -p MainPID --value QRZ.service");
    EXPECT_TRUE(control.ControlSuiteService("QRZ", nullptr, "", ServiceControl::kRestart));
    EXPECT_NE(Output("systemctl show -p MainPID --value QRZ.service"), before);
    EXPECT_TRUE(WaitUntil(listening, 10000ms));
    for (const std::string& program : {folder + "QRZMaster", std::string(QRZAS_PATH)})
        std::system(("'" + program + "' -u >/dev/null 2>&1").c_str());
    EXPECT_FALSE(fs::exists("/etc/systemd/system/QRZ.service"));
    EXPECT_FALSE(fs::exists("/etc/systemd/system/QRZAS.service"));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

} // namespace
