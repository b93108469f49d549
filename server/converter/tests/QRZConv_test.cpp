// QRZConv as a real process in a program folder of its own: it ends with the process it watches,
// refuses a process that does not exist, and turns an MP4 in a media folder into FLV and HLS that
// QRZCore then serves to ffmpeg over HTTP.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PeerTools.h"
#include "RawRtmpClient.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using RTMPTest::RunCapture;

namespace {

pid_t Start(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

pid_t Sleeper()
{
    pid_t pid = fork();
    if (pid == 0)
        for (;;) pause();
    return pid;
}

// The exit code once the process ended within the time, else -1 (and it is killed).
int WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

void Kill(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class QRZConvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_program + "/Config");
        fs::create_directories(m_program + "/tools/bin");
        fs::copy_file(QRZCONV_PATH, m_program + "/QRZConv");
        for (const char* tool : {"avprobe", "avmpeg", "avAacEnc", "segmenter"})
            fs::copy_file(std::string(TOOLS_FOLDER) + tool, m_program + "/tools/bin/" + tool);
        fs::create_directories(m_media);
        WriteConfig(m_program);
    }
    void WriteConfig(const std::string& folder, const char* extensions = "mp4")
    {
        std::ofstream(folder + "/Config/QRZ_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">1</PrefItem>\n"
            << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << m_rtmpPort
            << "</ValueItem></PrefListItem>\n"
            << "<PrefListItem name=\"RtmpMediaFileFolder\" type=\"CharArray\"><ValueItem>" << m_media
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << m_httpPort << "</PrefItem>\n"
            << "<PrefListItem name=\"ConvServerHost\" type=\"CharArray\"><ValueItem>127.0.0.1</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"TsSegmentDuration\" type=\"UInt32\">1</PrefItem>\n"
            << "<PrefItem name=\"FileScanInterval\" type=\"UInt32\">1</PrefItem>\n"
            << "<PrefListItem name=\"ConvFileExtList\" type=\"CharArray\"><ValueItem>" << extensions
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"EnableAutoConv\" type=\"Bool16\">true</PrefItem>\n"
            << "<PrefItem name=\"EnableIOS\" type=\"Bool16\">true</PrefItem>\n"
            << "</ServerRoot></ConfigurationRoot>\n";
    }
    static void MakeClip(const std::string& path)
    {
        RunCapture("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 2 "
                   "-c:v libx264 -c:a aac '" + path + "'");
    }
    // Waits until the query answers the text.
    bool WaitForSql(const std::string& statement, const std::string& answer)
    {
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (Sql(statement) != answer && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(200ms);
        return Sql(statement) == answer;
    }
    // QRZCore on the same media folder, serving HTTP on ConvServerPort.
    pid_t StartCore(pid_t parent)
    {
        const std::string core = m_dir.File("core");
        fs::create_directories(core + "/Config");
        fs::copy_file(QRZCORE_PATH, core + "/QRZCore");
        WriteConfig(core);
        return Start({core + "/QRZCore", "-i", std::to_string(parent)});
    }
    // ffmpeg's verdict on reading the playlist from QRZCore.
    std::string ReadOverHttp(const std::string& path)
    {
        std::string url = "'http://127.0.0.1:" + std::to_string(m_httpPort) + path + "'";
        std::string read;
        for (int i = 0; i < 50 && read.find("READ-OK") == std::string::npos; ++i) {
            std::this_thread::sleep_for(100ms);
            read = RunCapture("ffmpeg -nostdin -loglevel error -i " + url + " -c copy -f null - 2>&1 && echo READ-OK");
        }
        return read;
    }
    std::string Sql(const std::string& statement)
    {
        return RunCapture("sqlite3 '" + m_program + "/Apps/avconv/db/avconv.db' \"" + statement + "\"");
    }

    NW::test::TempFolder m_dir;
    std::string m_program = m_dir.File("program");
    std::string m_media = m_dir.File("media");
    uint16_t m_httpPort = RawRtmp::FreePort();
    uint16_t m_rtmpPort = RawRtmp::FreePort();
};

TEST_F(QRZConvTest, EndsWithTheWatchedProcessAndRefusesAMissingOne)
{
    pid_t parent = Sleeper();
    pid_t converter = Start({m_program + "/QRZConv", "-i", std::to_string(parent)});
    std::this_thread::sleep_for(500ms);
    Kill(parent);
    EXPECT_EQ(WaitExit(converter, 6000ms), 0);

    pid_t gone = Sleeper();
    Kill(gone);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitExit(Start({m_program + "/QRZConv", "-i", std::to_string(gone)}), 3000ms), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(QRZConvTest, NewMp4BecomesFlvAndHlsThatQRZCoreServes)
{
    fs::create_directories(m_media + "/a/b");
    MakeClip(m_media + "/a/b/x.mp4");
    pid_t parent = Sleeper();
    pid_t converter = Start({m_program + "/QRZConv", "-i", std::to_string(parent)});
    const std::string playlist = m_media + "/a/b/x/low.m3u8";
    WaitForSql("select fileStatus from tblTasks where fileType=1", "2\n");
    EXPECT_EQ(Sql("select relaDir, baseName, fileStatus from tblTasks order by id"),
              "/a/b/|x.mp4|2\n/a/b/|x/|0\n/a/b/|x.flv|0\n");
    EXPECT_EQ(RunCapture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + m_media + "/a/b/x.flv'"),
              "h264\naac\n");
    ASSERT_TRUE(fs::exists(playlist));
    EXPECT_TRUE(fs::is_empty(m_program + "/Apps/avconv/temp"));

    // QRZCore serves the same media folder on ConvServerPort: the playlist's URLs lead there.
    pid_t server = StartCore(parent);
    std::string read = ReadOverHttp("/a/b/x/low.m3u8");
    EXPECT_NE(read.find("READ-OK"), std::string::npos) << read;

    // A second start keeps the rows and converts nothing again.
    Kill(converter);
    auto flvTime = fs::last_write_time(m_media + "/a/b/x.flv");
    converter = Start({m_program + "/QRZConv", "-i", std::to_string(parent)});
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(Sql("select count(*) from tblTasks"), "3\n");
    EXPECT_EQ(fs::last_write_time(m_media + "/a/b/x.flv"), flvTime);
    Kill(parent);
    EXPECT_EQ(WaitExit(converter, 6000ms), 0);
    EXPECT_EQ(WaitExit(server, 6000ms), 0);
}

// Files that cannot be probed are stored as failed with the tool's last error line and probed
// again only once they change; the converter's own FLV and segments are no new sources, also
// where their extensions are on the list; the playlists' segment addresses are percent-encoded.
TEST_F(QRZConvTest, BadFilesFailOnceOutputsStayOutputsAndAddressesAreEncoded)
{
    WriteConfig(m_program, "mp4 flv ts");
    fs::create_directories(m_media + "/a b");
    MakeClip(m_media + "/a b/x y.mp4");
    std::ofstream(m_media + "/empty.mp4").flush();
    std::ofstream(m_media + "/junk.mp4") << std::string(5000, 'j');
    pid_t parent = Sleeper();
    pid_t converter = Start({m_program + "/QRZConv", "-i", std::to_string(parent)});
    const std::string sources = "select baseName, fileStatus from tblTasks where fileType=1 order by baseName";
    EXPECT_TRUE(WaitForSql(sources, "empty.mp4|3\njunk.mp4|3\nx y.mp4|2\n")) << Sql(sources);
    // Passes go on every second: none of them probes the bad files again or takes the output.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(Sql(sources), "empty.mp4|3\njunk.mp4|3\nx y.mp4|2\n");
    EXPECT_EQ(Sql("select baseName from tblTasks where fileType=3 order by baseName"), "x y.flv\nx y/\n");
    std::string reason = Sql("select failReason from tblTasks where baseName='junk.mp4'");
    EXPECT_NE(reason.find("Invalid data found when processing input"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
    EXPECT_EQ(reason.find("Traceback"), std::string::npos) << reason;
    std::string log = RunCapture("grep -c 'Failed on calling avprobe' '" + m_program + "/log/QRZConv.log'");
    EXPECT_EQ(log, "2\n");

    std::string playlist = RunCapture("grep -v '^#' '" + m_media + "/a b/x y/low.m3u8'");
    EXPECT_NE(playlist.find("/a%20b/x%20y/low0.ts\n"), std::string::npos) << playlist;
    EXPECT_EQ(playlist.find(' '), std::string::npos) << playlist;
    pid_t server = StartCore(parent);
    std::string read = ReadOverHttp("/a%20b/x%20y/low.m3u8");
    EXPECT_NE(read.find("READ-OK"), std::string::npos) << read;

    // A bad file that changes is probed again, and converted.
    MakeClip(m_media + "/junk.mp4");
    EXPECT_TRUE(WaitForSql("select fileStatus, failReason from tblTasks where baseName='junk.mp4'", "2|\n"))
        << Sql("select fileStatus, failReason from tblTasks where baseName='junk.mp4'");
    Kill(parent);
    EXPECT_EQ(WaitExit(converter, 6000ms), 0);
    EXPECT_EQ(WaitExit(server, 6000ms), 0);
}

} // namespace
