// Discovery and control against the test back end: which units are the suite's, the labels of
// other machines' services, the operations with their log lines and pending polls, the limit
// of a wait, the hand-over to the elevated copy, and the machine list.
#include "ServiceControl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "FakeServiceManager.h"
#include "MonitorStrings.h"
#include "OpenServiceConfiguration.h"
#include "TempFolder.h"

namespace {

using MonitorTest::FakeServiceManager;
using State = ServiceManager::State;
using namespace std::chrono_literals;

// Runs a ServiceControl on the test back end and collects its log lines and message boxes. The
// manager is declared before the control that is built on it. The two vectors come after the
// control, so its constructor must not call the callbacks, which write to them.
class ServiceControlTest : public ::testing::Test {
protected:
    ServiceControlTest()
        : m_control(m_manager, {[this](const std::string& line) { m_log.push_back(line); },
                                [this](const std::string& caption, const std::string& text) {
                                    // Caption and text are joined as "caption: text", so one
                                    // string comparison covers both.
                                    m_boxes.push_back(caption + ": " + text);
                                }})
    {
        // Small steps between polls keep the tests quick, and the second value limits how long an
        // operation may stay pending.
        m_control.SetPolling(5, 1000);
    }
    std::string Line(uint32_t id, const char* service = "QRZ") { return MonitorFormat(id, service); }

    FakeServiceManager m_manager;
    ServiceControl m_control;
    std::vector<std::string> m_log;
    std::vector<std::string> m_boxes;
};

// A unit belongs to the suite by the file name of its program, not by its unit name. Case and an
// extension are ignored, so "QRZMASTER.bin" counts. A matching folder, as in
// "/opt/qrzmaster/bin/server", does not, nor does an empty path.
TEST_F(ServiceControlTest, ScanFindsTheSuitesUnitsOnEveryMachine)
{
    m_manager.Add("", "QRZ.service", "/opt/suite/QRZMaster", "Mervik Media Server(QRZ)", State::kRunning);
    m_manager.Add("", "QRZAS.service", "/opt/suite/qrzas", "Mervik Media Access Service(QRZAS)");
    m_manager.Add("", "Other.service", "/opt/Suite/QRZMASTER.bin", "Upper case");
    m_manager.Add("", "Folder.service", "/opt/qrzmaster/bin/server", "Only a folder name");
    m_manager.Add("", "ssh.service", "/usr/sbin/sshd", "OpenBSD Secure Shell server");
    m_manager.Add("", "Empty.service", "", "No ExecStart");
    m_manager.Add("\\\\SRV1", "QRZ.service", "/srv/QRZMaster", "Streaming", State::kRunning);
    ASSERT_TRUE(m_control.ConnectMachine("\\\\SRV1"));
    ASSERT_TRUE(m_control.ScanServices());
    // The order matters: local services first, as they were added, then those of the connected
    // machine. An empty machine stands for the local one, whose records carry its real name.
    const struct {
        const char* name;
        const char* label;
        const char* machine;
        bool running;
    } expected[] = {
        {"QRZ", "Mervik Media Server(QRZ)", "", true},
        {"QRZAS", "Mervik Media Access Service(QRZAS)", "", false},
        {"Other", "Upper case", "", false},
        {"QRZ", "SRV1@Streaming", "\\\\SRV1", true},
    };
    const std::vector<ServiceRecord>& services = m_control.Services();
    ASSERT_EQ(services.size(), std::size(expected));
    for (size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(services[i].serviceName, expected[i].name) << i;
        EXPECT_EQ(services[i].label, expected[i].label) << i;
        EXPECT_EQ(services[i].machineName, *expected[i].machine ? expected[i].machine : LocalMachineName()) << i;
        EXPECT_EQ(services[i].running, expected[i].running) << i;
    }
    EXPECT_EQ(services[0].imagePath, "/opt/suite/QRZMaster");
    EXPECT_EQ(services[0].description, "Mervik Media Server(QRZ) description");
    EXPECT_FALSE(m_control.NeedsRescan());

    // A change of state is seen; a unit gone asks for a rescan.
    m_manager.Find("", "QRZAS.service")->state = State::kRunning;
    // The first refresh finds the changed state and stores it, so the second has nothing new to
    // report and returns false.
    EXPECT_TRUE(m_control.RefreshServiceStates());
    EXPECT_FALSE(m_control.RefreshServiceStates());
    // Asking for a unit that does not exist answers "not running" and is also what raises the
    // rescan flag, which was still down after the scan.
    EXPECT_FALSE(m_control.QueryServiceRunning("Gone", ""));
    EXPECT_TRUE(m_control.NeedsRescan());
}

// Of 140 matching units the table keeps 127. The surplus is dropped without an error, as the scan
// still returns true.
TEST_F(ServiceControlTest, TableHoldsAtMost127Services)
{
    for (int i = 0; i < 140; ++i) m_manager.Add("", std::to_string(i) + "Q.service", "/q/QRZAS", "Q");
    ASSERT_TRUE(m_control.ScanServices());
    EXPECT_EQ(m_control.Services().size(), 127u);
}

TEST_F(ServiceControlTest, OperationsLogTheirLinesInOrder)
{
    m_manager.Add("", "QRZ.service", "/opt/QRZMaster", "QRZ", State::kRunning);
    EXPECT_TRUE(m_control.ControlSuiteService("QRZ", "/opt/QRZMaster", "", ServiceControl::kStop));
    EXPECT_TRUE(m_control.ControlSuiteService("QRZ", "/opt/QRZMaster", "", ServiceControl::kStart));
    EXPECT_TRUE(m_control.ControlSuiteService("QRZ", "/opt/QRZMaster", "", ServiceControl::kRestart));
    // A restart writes its own pair of lines and not those of the stop and start it consists of.
    EXPECT_EQ(m_log, (std::vector<std::string>{Line(IDS_STOPPING), Line(IDS_STOPPED), Line(IDS_STARTING),
                                               Line(IDS_STARTED), Line(IDS_RESTARTING), Line(IDS_RESTARTED)}));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_manager.Find("", "QRZ.service")->state, State::kRunning);
    EXPECT_FALSE(m_control.IsBusy());
    // The pending polls were waited through: two pending answers before each final one.
    size_t queries = 0;
    // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1 to the count.
    for (const std::string& call : m_manager.Calls()) queries += call.rfind("query", 0) == 0;
    // There are four waits: the stop, the start, and the two halves of the restart. Each takes
    // three polls, two pending and one final, which makes 12; one further query brings the total
    // to 13.
    EXPECT_EQ(queries, 3u * 4u + 1u);
}

// Restarting a stopped service does not start it. The call returns true and shows no box, but the
// log has only the restarting line, so a caller must not read true as "now running".
TEST_F(ServiceControlTest, RestartOfAStoppedServiceCountsAsDone)
{
    m_manager.Add("", "QRZAS.service", "/opt/QRZAS", "QRZAS", State::kStopped);
    EXPECT_TRUE(m_control.ControlSuiteService("QRZAS", "/opt/QRZAS", "", ServiceControl::kRestart));
    EXPECT_EQ(m_manager.Find("", "QRZAS.service")->state, State::kStopped);
    EXPECT_EQ(m_log, std::vector<std::string>{Line(IDS_RESTARTING, "QRZAS")});
    EXPECT_TRUE(m_boxes.empty());
}

// Realtime: a failure answers within 2 s of wall time; run few at a time, systemctl gets the CPU it needs.
TEST_F(ServiceControlTest, FailuresEndWithTheFailureText)
{
    m_manager.Add("", "QRZ.service", "/opt/QRZMaster", "QRZ", State::kStopped);
    // The unit stays pending and never reaches the running state, so only the limit of the wait,
    // lowered on the next line, can end the operation.
    m_manager.Find("", "QRZ.service")->stuck = true;
    m_control.SetPolling(5, 60);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_control.ControlSuiteService("QRZ", "/opt/QRZMaster", "", ServiceControl::kStart));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_NE(m_log[1].find("still starting"), std::string::npos) << m_log[1];
    const std::string failed = std::string(MonitorString(IDS_ERROR_CAPTION)) + ": " + MonitorString(IDS_REQUEST_FAILED);
    ASSERT_EQ(m_boxes.size(), 1u);
    // Only the start of the box is compared, because the failure text may be followed by details
    // of the case.
    EXPECT_EQ(m_boxes[0].rfind(failed, 0), 0u);

    // An unknown unit and an unknown operation fail too.
    m_boxes.clear();
    EXPECT_FALSE(m_control.ControlSuiteService("Gone", nullptr, "", ServiceControl::kStop));
    // 2 is not a known operation. Its box holds the bare failure text, while the box for the
    // unknown unit also names "Gone.service", with the ending added to the name that was passed.
    EXPECT_FALSE(m_control.ControlSuiteService("QRZ", nullptr, "", 2));
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[0].find("Gone.service"), std::string::npos) << m_boxes[0];
    EXPECT_EQ(m_boxes[1], failed);
}

TEST_F(ServiceControlTest, RefusalGoesToTheElevatedCopy)
{
    NW::test::TempFolder bin;
    const std::string record = bin.File("pkexec.args");
    // The arguments are written one after another without line breaks, so a single getline further
    // down reads them all.
    std::ofstream(bin.File("pkexec")) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << record
                                      << "'\n";
    chmod(bin.File("pkexec").c_str(), 0755);
    std::string path = bin.Path() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);

    m_manager.Add("\\\\SRV1", "QRZ.service", "/opt/QRZMaster", "QRZ", State::kStopped);
    m_manager.Find("\\\\SRV1", "QRZ.service")->accessDenied = true;
    ASSERT_TRUE(m_control.ConnectMachine("\\\\SRV1"));
    // The call returns false although the operation was handed over, and no box appears. False
    // therefore means "not done here" and not that the user has seen an error.
    EXPECT_FALSE(m_control.ControlSuiteService("QRZ", "/opt/QRZMaster", "\\\\SRV1", ServiceControl::kStart));
    EXPECT_TRUE(m_boxes.empty());
    std::string args;
    // The fake runs as a separate process, so its file is awaited for up to 200 times 10 ms.
    for (int i = 0; i < 200 && args.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(record);
        std::getline(in, args);
    }
    // readlink does not write a terminating zero. The zeroed array and the size reduced by one
    // make sure that there is one.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string expected = std::string(1, '[').append(self).append("][3][QRZ][\\\\SRV1]");
    EXPECT_EQ(args, expected);

    // Without an image path the refusal is only the failure text.
    EXPECT_FALSE(m_control.ControlSuiteService("QRZ", nullptr, "\\\\SRV1", ServiceControl::kStop));
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(ServiceControlTest, MachineList)
{
    // The local machine is in the list from the start and stays at index 0 throughout.
    ASSERT_EQ(m_control.Machines().size(), 1u);
    EXPECT_EQ(m_control.Machines()[0].name, LocalMachineName());
    // Already listed: nothing is asked.
    EXPECT_FALSE(m_control.ConnectMachine(LocalMachineName()));
    EXPECT_TRUE(m_manager.Calls().empty());
    m_manager.SetUnreachable("\\\\FAR");
    EXPECT_FALSE(m_control.ConnectMachine("\\\\FAR"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find(MonitorFormat(IDS_REMOTE_UNREACHABLE, "\\\\FAR")), std::string::npos);
    // M1 to M31 and the local machine fill the list to its limit of 32, so the next name, M99, is
    // turned down.
    for (int i = 1; i < 32; ++i) EXPECT_TRUE(m_control.ConnectMachine("\\\\M" + std::to_string(i)));
    EXPECT_FALSE(m_control.ConnectMachine("\\\\M99"));
    EXPECT_EQ(m_control.Machines().size(), 32u);
    m_control.DisconnectMachine("\\\\M1");
    // Disconnecting the local machine has no effect. Only M1 goes, which leaves 31 entries, and M2
    // moves up to index 1.
    m_control.DisconnectMachine(LocalMachineName());
    ASSERT_EQ(m_control.Machines().size(), 31u);
    EXPECT_EQ(m_control.Machines()[0].name, LocalMachineName());
    EXPECT_EQ(m_control.Machines()[1].name, "\\\\M2");
}

TEST_F(ServiceControlTest, ScanWithoutAServiceManagerSaysSo)
{
    m_manager.Add("", "QRZ.service", "/opt/QRZMaster", "QRZ");
    m_manager.SetDown(true);
    EXPECT_FALSE(m_control.ScanServices());
    ASSERT_EQ(m_boxes.size(), 1u);
    // The box passes on the back end's own error text, so the user sees why the scan failed.
    EXPECT_NE(m_boxes[0].find("Failed to connect to bus"), std::string::npos);
    EXPECT_TRUE(m_control.Services().empty());
    uint32_t generation = 0;
    // A static call that needs no service manager, so it succeeds while the back end is down. The
    // variable starts at 0, so the 3 must come from the call.
    EXPECT_TRUE(ServiceControl::DetectWindowsVersion(generation));
    EXPECT_EQ(generation, 3u);
}

} // namespace
