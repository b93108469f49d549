// The systemctl back end: its command lines and their answers through a stand-in on PATH, the
// unit files' ExecStart, and the real systemctl reading the units that "-i" wrote into a tree.
#include "SystemctlServiceManager.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "MonitorStrings.h"
#include "ServiceControl.h"
#include "TempFolder.h"
#include "UnitFile.h"

namespace {

namespace fs = std::filesystem;
using State = ServiceManager::State;

// Reads the whole file into one string; a file that cannot be opened gives an empty string, not an
// error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks two steps of reading a unit: ExecProgram on single ExecStart values, then Parse on a
// whole unit text.
TEST(UnitFileTest, ExecStartProgram)
{
    // Each value is paired with the bare program path: quotes and the leading "-@" go, arguments
    // after the program are cut, a backslashed quote becomes a plain one, and %% and $$ each
    // shrink to one character. An empty value gives an empty program.
    const struct {
        const char* value;
        const char* program;
    } cases[] = {
        {"\"/opt/a b/QRZMaster\"", "/opt/a b/QRZMaster"},
        {"/usr/bin/qrzas -d", "/usr/bin/qrzas"},
        {"-@/opt/QRZAS --flag", "/opt/QRZAS"},
        {"\"/opt/q\\\"uote/QRZAS\"", "/opt/q\"uote/QRZAS"},
        {"\"/opt/100%%/$$x/QRZMaster\"", "/opt/100%/$x/QRZMaster"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnitFile::ExecProgram(c.value), c.program) << c.value;
    ServiceManager::UnitInfo info;
    // The second [Service] continues the first: an ExecStart= without a value clears the /a/b read
    // before it, so /c/d remains, without its argument x. The commented ExecStart must not count.
    UnitFile::Parse("[Unit]\nDescription=Display 100%%\nX-QRZ-Description=Long\n\n[Service]\nExecStart=/a/b\n"
                    "# ExecStart=/commented\n[Service]\nExecStart=\nExecStart=/c/d x\n",
                    info);
    EXPECT_EQ(info.displayName, "Display 100%");
    EXPECT_EQ(info.description, "Long");
    EXPECT_EQ(info.program, "/c/d");
}

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept for TearDown: the environment belongs to the whole process, and a changed PATH
        // would reach later tests, such as the one that needs the real systemctl.
        m_old = std::getenv("PATH");
        fs::create_directories(m_bin.Path());
        fs::copy_file(SYSTEMCTL_STAND_IN, m_bin.File("systemctl"));
        setenv("PATH", (m_bin.Path() + ":" + m_old).c_str(), 1);
        setenv("FAKE_SYSTEMCTL", m_state.Path().c_str(), 1);
        fs::create_directories(m_state.File("local"));
    }
    void TearDown() override { setenv("PATH", m_old.c_str(), 1); }
    // Writes a file into the folder of its host, "local" for this machine; the folder is made on
    // first use.
    void Unit(const char* host, const char* name, const std::string& text)
    {
        fs::create_directories(m_state.File(host));
        std::ofstream(m_state.File(host) + "/" + name) << text;
    }
    std::string Calls() const { return ReadFile(m_state.File("calls")); }

    NW::test::TempFolder m_bin;
    NW::test::TempFolder m_state;
    std::string m_old;
    SystemctlServiceManager m_manager;
};

TEST_F(StandInTest, ScanStartAndTheirCommandLines)
{
    Unit("local", "QRZ.service",
         "[Unit]\nDescription=Mervik Media Server(QRZ)\nX-QRZ-Description=QRZ long\n\n[Service]\n"
         "ExecStart=\"/opt/a b/QRZMaster\"\n");
    // Unit name in lower case, a "-" prefix and an argument: the scan must find this one all the
    // same.
    Unit("local", "qrzas-second.service", "[Unit]\nDescription=Second\n[Service]\nExecStart=-/opt/x/QRZAS -d\n");
    // Only the folder is called qrzmaster, the program itself is run, so this unit must not be
    // listed.
    Unit("local", "folder.service", "[Unit]\nDescription=Folder\n[Service]\nExecStart=/opt/qrzmaster/run\n");
    Unit("local", "ssh.service", "[Unit]\nDescription=SSH\n[Service]\nExecStart=/usr/sbin/sshd -D\n");
    Unit("SRV1", "QRZ.service", "[Unit]\nDescription=Streaming\n[Service]\nExecStart=/srv/QRZMaster\n");
    std::vector<std::string> log, boxes;
    ServiceControl control(m_manager, {[&](const std::string& line) { log.push_back(line); },
                                       [&](const std::string&, const std::string& text) { boxes.push_back(text); }});
    control.SetPolling(10, 5000);
    // At run time the name is \\SRV1; the calls checked below carry the bare SRV1 after -H.
    ASSERT_TRUE(control.ConnectMachine("\\\\SRV1"));
    ASSERT_TRUE(control.ScanServices());
    // Five units were written and three are expected. This is an ASSERT because the lines below
    // index the list up to 2.
    ASSERT_EQ(control.Services().size(), 3u);
    EXPECT_EQ(control.Services()[0].label, "Mervik Media Server(QRZ)");
    EXPECT_EQ(control.Services()[0].imagePath, "/opt/a b/QRZMaster");
    EXPECT_EQ(control.Services()[0].description, "QRZ long");
    EXPECT_EQ(control.Services()[1].serviceName, "qrzas-second");
    // A service of another machine is labelled machine@name, a local one with its name alone.
    EXPECT_EQ(control.Services()[2].label, "SRV1@Streaming");
    EXPECT_NE(Calls().find("-H SRV1 list-unit-files --type=service --no-legend --plain --full"), std::string::npos);
    EXPECT_NE(Calls().find("-H SRV1 show -p ActiveState --value QRZ.service"), std::string::npos);

    // A start: asked without blocking, then two "activating" polls before "active".
    std::ofstream(m_state.File("calls"), std::ios::trunc);
    EXPECT_TRUE(control.ControlSuiteService("QRZ", "/opt/a b/QRZMaster", "", ServiceControl::kStart));
    // The whole log is compared, so one more poll or any other extra call fails the test.
    EXPECT_EQ(Calls(), "--no-block start QRZ.service\n"
                       "show -p ActiveState --value QRZ.service\n"
                       "show -p ActiveState --value QRZ.service\n"
                       "show -p ActiveState --value QRZ.service\n");
    EXPECT_EQ(log, (std::vector<std::string>{MonitorFormat(IDS_STARTING, "QRZ"), MonitorFormat(IDS_STARTED, "QRZ")}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StandInTest, RefusalsAndMachinesThatCannotBeReached)
{
    Unit("local", "QRZ.service", "[Service]\nExecStart=/opt/QRZMaster\n");
    Unit("local", "QRZ.service.denied", "");
    ServiceManager::Result started = m_manager.Start("", "QRZ.service");
    EXPECT_FALSE(started.ok);
    EXPECT_TRUE(started.accessDenied);
    EXPECT_NE(started.message.find("Access denied"), std::string::npos);

    std::vector<ServiceManager::UnitInfo> units;
    // No folder was made for this host, which is how it counts as a machine that cannot be
    // reached; that must stay distinct from a refused access.
    ServiceManager::Result far = m_manager.ListUnits("\\\\NOWHERE", units);
    EXPECT_FALSE(far.ok);
    EXPECT_TRUE(far.unreachable);
    EXPECT_FALSE(far.accessDenied);

    std::ofstream(m_state.File("down"));
    ServiceManager::Result down = m_manager.ListUnits("", units);
    EXPECT_FALSE(down.ok);
    EXPECT_NE(down.message.find("not been booted with systemd"), std::string::npos) << down.message;
    // Only ok is checked after the failed query, not what it leaves in state.
    State state = State::kRunning;
    EXPECT_FALSE(m_manager.QueryState("", "QRZ.service", state).ok);
    EXPECT_FALSE(m_manager.Stop("", "QRZ.service").ok);
}

// The real systemctl lists the units that the programs' "-i" wrote into a tree and the scan
// reads their files there; no systemd needs to run for that.
TEST(RealSystemctlTest, UnitsWrittenByInstallAreFound)
{
    NW::test::TempFolder tree;
    const std::string units = tree.Path() + "/etc/systemd/system";
    fs::create_directories(units);
    for (const char* program : {QRZMASTER_PATH, QRZAS_PATH}) {
        // The variable is set for this one command only, and the single quotes keep paths with
        // spaces whole.
        std::string command = "QRZ_UNIT_FOLDER='" + units + "' '" + program + "' -i >/dev/null 2>&1";
        std::system(command.c_str());
    }
    // The exit status of the installs is not looked at; the files they had to write are checked
    // here instead.
    ASSERT_TRUE(fs::exists(units + "/QRZ.service"));
    ASSERT_TRUE(fs::exists(units + "/QRZAS.service"));
    SystemctlServiceManager manager(tree.Path());
    std::vector<std::string> boxes;
    ServiceControl control(manager, {nullptr, [&](const std::string&, const std::string& text) { boxes.push_back(text); }});
    ASSERT_TRUE(control.ScanServices()) << (boxes.empty() ? "" : boxes[0]);
    ASSERT_EQ(control.Services().size(), 2u);
    // The order of the two services is not assumed: master is found by name, and access is
    // whichever entry master does not refer to.
    const ServiceRecord& master = control.Services()[0].serviceName == "QRZ" ? control.Services()[0] : control.Services()[1];
    const ServiceRecord& access = &master == &control.Services()[0] ? control.Services()[1] : control.Services()[0];
    EXPECT_EQ(master.label, "Mervik Media Server(QRZ)");
    EXPECT_EQ(master.description, "QRZ青鹿流媒体服务器程序.");
    EXPECT_EQ(master.imagePath, QRZMASTER_PATH);
    EXPECT_EQ(access.serviceName, "QRZAS");
    EXPECT_EQ(access.label, "Mervik Media Access Service(QRZAS)");
    EXPECT_EQ(access.imagePath, QRZAS_PATH);
    EXPECT_FALSE(access.description.empty());
}

} // namespace
