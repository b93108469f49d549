#pragma once
// QRZMaster as a real process for tests: a program folder of its own with the master, QRZCore,
// QRZConv, a test configuration and a stand-in Node.js application; the master's children found
// through /proc; everything of the folder that still runs at the end is ended.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "EndStrayProcesses.h"
#include "ProcessTools.h"
#include "RawRtmpClient.h"
#include "ScopedEnvFolder.h"
#include "TempFolder.h"

namespace MasterTest {

class MasterFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(m_dir.Path().c_str(), 0755);
        chmod(m_runtime.Folder().c_str(), 0711);
        fs::create_directories(m_folder + "Config");
        fs::create_directories(m_folder + "Apps/main");
        fs::create_directories(m_folder + "log");
        fs::create_directories(m_units.Path());
        for (auto [from, name] : {std::pair{QRZMASTER_PATH, "QRZMaster"}, {QRZCORE_PATH, "QRZCore"},
                                  {QRZCONV_PATH, "QRZConv"}})
            fs::copy_file(from, m_folder + name);
        std::ofstream(m_folder + "Apps/main/main.js") << "setInterval(() => {}, 1000);\n";
        WriteConfig("");
    }
    void TearDown() override
    {
        if (m_master > 0) {
            kill(m_master, SIGKILL);
            waitpid(m_master, nullptr, 0);
        }
        QRZMaster::EndStrayProcesses(m_folder, false);
    }
    // The master's keys (PrefItem and PrefListItem lines) go in extra.
    void WriteConfig(const std::string& extra)
    {
        std::ofstream(m_folder + "Config/QRZ_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">0</PrefItem>\n"
            << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << m_port
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << m_httpPort << "</PrefItem>\n"
            << extra << "</ServerRoot></ConfigurationRoot>\n";
    }
    // The master's console goes to the file "console" beside its folder.
    void StartMaster(uid_t uid = static_cast<uid_t>(-1))
    {
        m_master = Spawn(m_folder + "QRZMaster", {"-d"}, "/", uid, m_dir.File("console"));
    }
    // SIGTERM, then the exit status within the time (-1: still running).
    int StopMaster(std::chrono::milliseconds limit = 5000ms)
    {
        kill(m_master, SIGTERM);
        int status = WaitExit(m_master, limit);
        if (status >= 0) m_master = -1;
        return status;
    }
    // The master's running child of that program name (0 when none).
    pid_t Child(const std::string& name) const
    {
        for (const ProcessInfo& child : Children(m_master))
            if (child.name == name) return child.pid;
        return 0;
    }
    bool WaitChild(const std::string& name, std::chrono::milliseconds limit = 10000ms) const
    {
        return WaitUntil([&] { return Child(name) != 0; }, limit);
    }
    std::string Log() const { return ReadFile(m_folder + "log/QRZMaster.log"); }
    size_t LogCount(const std::string& text) const
    {
        std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
    bool Listening() const
    {
        return WaitUntil([&] { return RawRtmp::Client().Connect(m_port); }, 10000ms);
    }

    NW::test::TempFolder m_dir;
    std::string m_folder = m_dir.Path() + "/";
    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    NW::test::TempFolder m_units;
    uint16_t m_port = RawRtmp::FreePort();
    uint16_t m_httpPort = RawRtmp::FreePort();
    pid_t m_master = -1;
};

} // namespace MasterTest
