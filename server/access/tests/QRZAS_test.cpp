// QRZAS as a real process in a program folder of its own: the command line of the service
// wrapper, the systemd unit it writes, the run under systemd with SIGTERM as the stop control,
// and "/gettoken" answered to curl.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PeerTools.h"
#include "RawRtmpClient.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using RTMPTest::RunCapture;

namespace {

// Gives each test a private copy of the program with its own configuration, unit folder and port,
// so neither another test nor an installed service is touched. Tests that change the settings call
// WriteConfig before StartAsService, then wait with Listening before the first request.
class QRZASTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A space in the program's path: the unit must quote it.
        m_folder = m_dir.File("program folder");
        fs::create_directories(m_folder + "/Config");
        fs::create_directories(m_units);
        m_program = m_folder + "/QRZAS";
        // The configuration is looked for below the program's own folder, so the program is copied
        // next to the file written here.
        fs::copy_file(QRZAS_PATH, m_program);
        m_port = RawRtmp::FreePort();
        WriteConfig("2", "Tok-1");
    }
    void WriteConfig(const char* workers, const char* token, const std::string& more = "")
    {
        // Replaces the whole file and closes it at the end of the statement, ready for the next
        // process started. The extra items go in unescaped and must be complete XML elements.
        std::ofstream(m_folder + "/Config/QRZAS_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n" << more
            << "<PrefItem name=\"RunNumOfThreads\" type=\"UInt32\">" << workers << "</PrefItem>\n"
            << "<PrefListItem name=\"HttpServerPort\" type=\"UInt16\"><ValueItem>" << m_port
            << "</ValueItem></PrefListItem>\n"
            << "<PrefListItem name=\"HttpServerToken\" type=\"CharArray\"><ValueItem>" << token
            << "</ValueItem></PrefListItem>\n"
            << "</ServerRoot></ConfigurationRoot>\n";
    }
    // The program's standard output and its exit code after "rc=".
    std::string Command(const std::string& arguments)
    {
        // The quotes protect the space in the path. Error output is dropped, and the echo runs
        // whatever the exit code, so "rc=" is always the last thing printed.
        return RunCapture("env QRZ_UNIT_FOLDER='" + m_units + "' '" + m_program + "' " + arguments +
                          " 2>/dev/null; echo rc=$?");
    }
    std::string Url(const std::string& query, const char* host = "127.0.0.1") const
    {
        // Quoted for the shell, since queries contain ? and &.
        return "'http://" + std::string(host) + ":" + std::to_string(m_port) + query + "'";
    }
    bool Listening(const char* host = "127.0.0.1")
    {
        // Allows at least 300 x 20 ms = 6 seconds. A 404 for "/" shows that the HTTP server
        // answers, which an open port alone would not.
        for (int i = 0; i < 300; ++i) {
            if (RunCapture("curl -s -o /dev/null -w '%{http_code}' " + Url("/", host)) == "404") return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Starts the program as systemd would (INVOCATION_ID set); returns its id.
    pid_t StartAsService()
    {
        pid_t pid = fork();
        if (pid == 0) {
            // Set in the child only, so the test process and its later commands keep their
            // environment.
            setenv("INVOCATION_ID", "0123456789abcdef", 1);
            execl(m_program.c_str(), m_program.c_str(), nullptr);
            // Reached only if execl fails. _exit skips the exit handlers and buffered output
            // inherited from the test process.
            _exit(127);
        }
        return pid;
    }
    // Exit code once the process ended within the time, else -1 (and it is killed).
    static int WaitExit(pid_t pid, std::chrono::milliseconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // WNOHANG returns at once while the process is still running. An end by a signal
            // counts as 128, which no test accepts as a clean stop.
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(10ms);
        }
        kill(pid, SIGKILL);
        // Collects the killed process, so it doesn't remain as a zombie.
        waitpid(pid, &status, 0);
        return -1;
    }

    NW::test::TempFolder m_dir;
    std::string m_folder;
    // Initialised from m_dir, which must therefore stay declared above it.
    std::string m_units = m_dir.File("units");
    std::string m_program;
    uint16_t m_port = 0;
};

TEST_F(QRZASTest, VersionAndHelpInAnyLetterCase)
{
    // In "-v -h" the first option decides and the help is not printed.
    for (const char* option : {"-v", "-V", "-v -h"})
        EXPECT_EQ(Command(option), "QRZAS Version 1.6\nThe service is not installed\nrc=0\n") << option;
    std::string help = Command("-H");
    // The help ends in a full stop without a line break, so "rc=0" follows it directly.
    EXPECT_EQ(help, "usage: " + m_program + " [ -command ]\n-d: Don't run as a Win32 Service\n"
                    "-i: Install the QRZAS service\n-u: Uninstall the QRZAS service\n-s: Start the QRZAS service\n"
                    "-h: Show this help\n.rc=0\n");
}

TEST_F(QRZASTest, WithoutSystemdTheDispatcherFails)
{
    // No option, the start option and an unknown one all take the dispatcher's path and leave
    // standard output empty.
    for (const char* option : {"", "-s", "-x"}) EXPECT_EQ(Command(option), "rc=1\n") << option;
}

TEST_F(QRZASTest, InstallWritesAUnitAndUninstallRemovesIt)
{
    const std::string unit = m_units + "/QRZAS.service";
    // This folder exists only where systemd is the running init system; without it, installing and
    // removing end in an error although the unit file is still written and deleted.
    bool systemd = fs::exists("/run/systemd/system");
    std::string installed = Command("-I");
    ASSERT_TRUE(fs::exists(unit)) << installed;
    std::ifstream in(unit);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Description=Mervik Media Access Service(QRZAS)\n"), std::string::npos);
    EXPECT_NE(text.str().find("ExecStart=\"" + m_program + "\"\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("X-QRZ-Description=青鹿媒体内容"), std::string::npos);
    // Stops with the missing program's name, so its absence isn't mistaken for a bad unit.
    ASSERT_EQ(RTMPTest::MissingPrograms({"systemd-analyze"}), "");
    EXPECT_EQ(RunCapture("systemd-analyze verify '" + unit + "' 2>&1; echo rc=$?"), "rc=0\n");
    if (!systemd) {
        // systemctl cannot reload: the failure is reported with its status.
        EXPECT_EQ(installed.rfind("QRZAS failed to install. Error ", 0), 0u) << installed;
        // "rc=1" and the line break are the last 5 characters.
        EXPECT_EQ(installed.substr(installed.size() - 5), "rc=1\n") << installed;
    }
    // The unit file alone makes the service count as installed, even after the failed reload
    // above.
    EXPECT_EQ(Command("-i"), "QRZAS is already installed\nrc=0\n");
    EXPECT_EQ(Command("-v"), "QRZAS Version 1.6\nThe service is currently installed\nrc=0\n");
    std::string removed = Command("-u");
    EXPECT_FALSE(fs::exists(unit)) << removed;
    if (!systemd) {
        EXPECT_EQ(removed.rfind("Could not remove QRZAS. Error ", 0), 0u) << removed;
    }
    // Removing a service that isn't there is no error: the exit code stays 0.
    EXPECT_EQ(Command("-u"), "QRZAS is not installed\nrc=0\n");
}

TEST_F(QRZASTest, RunsUnderSystemdAndStopsOnSigterm)
{
    // No worker configured: the service still runs one.
    WriteConfig("0", "Tok-1");
    pid_t service = StartAsService();
    ASSERT_TRUE(Listening());
    // 16 characters of token, a space and the two digits of the size "16" make 19.
    EXPECT_EQ(RunCapture("curl -s -w ' %{size_download}' " + Url("/gettoken?token=Tok-1")).size(), 19u);
    // Taken before the signal, so the whole shutdown is measured.
    auto start = std::chrono::steady_clock::now();
    kill(service, SIGTERM);
    EXPECT_EQ(WaitExit(service, 1000ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(QRZASTest, GetTokenAnswers)
{
    pid_t service = StartAsService();
    ASSERT_TRUE(Listening());
    std::string json = RunCapture("curl -s " + Url("/gettoken?token=Tok-1&limit=2&app=live&format=json"));
    EXPECT_EQ(RunCapture("echo '" + json + "' | python3 -m json.tool > /dev/null && echo VALID"), "VALID\n") << json;
    // 10 characters before the token, 16 of token and 2 after it make 28.
    EXPECT_EQ(json.size(), 28u) << json;
    EXPECT_EQ(json.rfind("{\"Token\":\"", 0), 0u) << json;
    // Both the service token and the format are given in another letter case and still accepted.
    std::string xml = RunCapture("curl -s -w ' %{content_type}' " + Url("/gettoken?token=TOK-1&format=XML"));
    EXPECT_NE(xml.find("</Token> text/xml"), std::string::npos) << xml;
    EXPECT_EQ(RunCapture("curl -s " + Url("/gettoken?token=Tok-1&format=xml") + " | xmllint --noout - && echo WELL"),
              "WELL\n");
    // "-D -" prints the head while the body is thrown away. The status line must keep the space
    // after 200, with no phrase behind it.
    std::string head = RunCapture("curl -s -D - -o /dev/null " + Url("/GETTOKEN?token=Tok-1"));
    EXPECT_EQ(head.rfind("HTTP/1.1 200 \r\nContent-Type: text/plain\r\nDate: ", 0), 0u) << head;
    EXPECT_NE(head.find("Server: QRZAS\r\nContent-Length: 16\r\n\r\n"), std::string::npos) << head;
    struct Refusal {
        std::string query;
        std::string status;
    };
    // A wrong or absent token gives 500, a trailing slash makes another path and gives 404, and an
    // application of 256 bytes, one over the limit, gives 400.
    for (const Refusal& r : {Refusal{"/gettoken?token=wrong", "500"}, Refusal{"/gettoken", "500"},
                             Refusal{"/gettoken/?token=Tok-1", "404"},
                             Refusal{"/gettoken?token=Tok-1&app=" + std::string(256, 'a'), "400"}})
        EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code}' " + Url(r.query)), r.status) << r.query;
    kill(service, SIGTERM);
    // The first process must be gone before the next one can listen on the same port.
    EXPECT_EQ(WaitExit(service, 2000ms), 0);

    // An empty service token refuses everything.
    WriteConfig("1", "");
    service = StartAsService();
    ASSERT_TRUE(Listening());
    // The offered token equals the configured one, both empty, and is refused all the same.
    EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code}' " + Url("/gettoken?token=")), "500");
    kill(service, SIGTERM);
    EXPECT_EQ(WaitExit(service, 2000ms), 0);
}

// Each listener binds the address configured for it; all of them for 0.0.0.0.
TEST_F(QRZASTest, ListenersBindTheirConfiguredAddresses)
{
    uint16_t syncPort = RawRtmp::FreePort();
    auto addresses = [&](const char* http, const char* sync) {
        return std::string("<PrefListItem name=\"HttpServerIP\" type=\"CharArray\"><ValueItem>") + http +
               "</ValueItem></PrefListItem>\n<PrefListItem name=\"MediaAccessServerIP\" type=\"CharArray\">"
               "<ValueItem>" + sync + "</ValueItem></PrefListItem>\n"
               "<PrefListItem name=\"MediaAccessServerPort\" type=\"UInt16\"><ValueItem>" +
               std::to_string(syncPort) + "</ValueItem></PrefListItem>\n";
    };
    // The local addresses of the sockets listening on the port.
    auto bound = [](uint16_t port) {
        // The fourth column of ss is the local address and port. Each socket adds one entry
        // followed by a space, so an unexpected extra listener would break the comparison.
        return RunCapture("ss -Hltn 'sport = :" + std::to_string(port) + "' | awk '{print $4}' | sort | tr '\\n' ' '");
    };
    WriteConfig("1", "Tok-1", addresses("127.0.0.2", "127.0.0.3"));
    pid_t service = StartAsService();
    ASSERT_TRUE(Listening("127.0.0.2"));
    EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code}' " + Url("/")), "000");
    EXPECT_EQ(bound(m_port), "127.0.0.2:" + std::to_string(m_port) + " ");
    EXPECT_EQ(bound(syncPort), "127.0.0.3:" + std::to_string(syncPort) + " ");
    kill(service, SIGTERM);
    EXPECT_EQ(WaitExit(service, 2000ms), 0);

    // An empty text in the file stands for the key's default, 127.0.0.1.
    WriteConfig("1", "Tok-1", addresses("0.0.0.0", "0.0.0.0"));
    service = StartAsService();
    EXPECT_TRUE(Listening("127.0.0.1"));
    EXPECT_TRUE(Listening("127.0.0.2"));
    EXPECT_EQ(bound(syncPort), "0.0.0.0:" + std::to_string(syncPort) + " ");
    kill(service, SIGTERM);
    EXPECT_EQ(WaitExit(service, 2000ms), 0);
}

} // namespace
