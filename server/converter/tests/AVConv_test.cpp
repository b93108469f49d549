// Conversions with the real tools of "tools/bin" on sources made with ffmpeg: FLV and HLS outputs
// beside the sources, the rows of the task table, failed and FLV sources, odd and fixed sizes, and
// names that hold spaces and double quotes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "NWMP/NWRuntime.h"

#include "AVConv.h"
#include "AVTaskMgr.h"
#include "LogCapture.h"
#include "PeerTools.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using RTMPTest::RunCapture;

namespace {

// Stops the runtime when the fixture is destroyed, also after a failed assertion.
struct TestRuntime : NW::NWRuntime {
    ~TestRuntime() { Stop(); }
};

class AVConvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_runtime.Start(NW::NWRuntime::kTaskMgrA | NW::NWRuntime::kTaskMgrB | NW::NWRuntime::kTimerMgr, 1, 1),
                  0);
        // Each test has its own task table in its own temporary folder, apart from the
        // process-wide one of AVTaskMgr::Get.
        m_tasks.SetPath(m_dir.File("db/avconv.db"));
        m_conv.SetTaskMgr(&m_tasks);
    }
    // Takes the settings by value and overrides host, port and segment length, so tests choose
    // only the conversion options. Host and port return in the playlist addresses.
    void Start(AVConv::Settings settings)
    {
        settings.host = "127.0.0.1";
        settings.port = 8090;
        settings.segmentDuration = 1;
        ASSERT_EQ(m_conv.Init(m_runtime.GetTaskMgrB(), m_runtime.GetTimerMgr(), TOOLS_FOLDER, m_temp, settings, 30), 0);
    }
    // A source made with ffmpeg below the media folder, and its waiting row.
    void Source(const std::string& relative, const std::string& name, const std::string& inputs)
    {
        // relative must begin and end with a slash, since m_media has none at its end: "/a/b/"
        // gives "media/a/b/".
        std::string folder = m_media + relative;
        fs::create_directories(folder);
        // The generated inputs are endless, so -t 1.5 ends them. Single quotes let spaces and
        // double quotes in names through the shell, but a name must not hold a single quote.
        RunCapture("ffmpeg -nostdin -loglevel error -y " + inputs + " -t 1.5 '" + folder + name + "'");
        AVTask task;
        task.baseDir = m_media;
        task.relaDir = relative;
        task.baseName = name;
        task.fileType = AVTask::kSource;
        // A failed assertion here leaves only this helper, and the test goes on.
        ASSERT_EQ(m_tasks.AddTask(task), 0);
    }
    // Gives one line per stream holding just the entries it has: video as "h264,160,120", audio as
    // "aac".
    std::string Probe(const std::string& path, const char* entries = "stream=codec_name,width,height")
    {
        return RunCapture("ffprobe -v error -show_entries " + std::string(entries) + " -of csv=p=0 '" + path + "'");
    }
    std::string Sql(const std::string& statement)
    {
        // Reads the file through a separate sqlite3 process, with columns split by "|". The
        // statement stands in double quotes, so texts inside it use single quotes.
        return RunCapture("sqlite3 '" + m_dir.File("db/avconv.db") + "' \"" + statement + "\"");
    }

    // Declared first and so destroyed last: the converter, the runtime and the task table are gone
    // before the folder is removed.
    NW::test::TempFolder m_dir;
    std::string m_media = m_dir.File("media");
    std::string m_temp = m_dir.File("temp") + "/";
    AVTaskMgr m_tasks;
    TestRuntime m_runtime;
    AVConv m_conv;
};

// A test picture of 160x120 at 25 frames a second and a sine tone, encoded as H.264 and AAC.
const char* const kBoth = "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -c:v libx264 -c:a aac";

TEST_F(AVConvTest, FlvAndHlsBesideTheSourceWithItsRows)
{
    AVConv::Settings settings;
    settings.enableAutoConv = true;
    settings.enableIOS = true;
    Start(settings);
    Source("/a/b/", "x.mp4", kBoth);
    // The media folder already exists, because Source made "a/b" below it.
    std::ofstream(m_media + "/bad.mp4") << "no media in here";
    AVTask bad;
    bad.baseDir = m_media;
    bad.relaDir = "/";
    bad.baseName = "bad.mp4";
    bad.fileType = AVTask::kSource;
    ASSERT_EQ(m_tasks.AddTask(bad), 0);
    RTMPTest::LogCapture log;
    // The two time stamps enclose the pass, and the source row's start and end must lie between
    // them.
    int64_t before = AVConv::TimeStamp();
    m_conv.ConvertPending();
    int64_t after = AVConv::TimeStamp();

    const std::string folder = m_media + "/a/b/";
    EXPECT_EQ(Probe(folder + "x.flv"), "h264,160,120\naac\n");
    double duration = std::stod(Probe(folder + "x.flv", "format=duration"));
    EXPECT_NEAR(duration, std::stod(Probe(folder + "x.mp4", "format=duration")), 0.1);
    std::ifstream playlist(folder + "x/low.m3u8");
    std::stringstream text;
    text << playlist.rdbuf();
    // The line breaks on both sides make this match a whole playlist line: host, port, relaDir,
    // the folder named after the source, then the segment.
    EXPECT_NE(text.str().find("\nhttp://127.0.0.1:8090/a/b/x/low0.ts\n"), std::string::npos) << text.str();
    int second = 0;
    // Besides low.m3u8, the folder must hold exactly one other playlist, whatever its name.
    for (const auto& entry : fs::directory_iterator(folder + "x"))
        if (entry.path().extension() == ".m3u8" && entry.path().filename() != "low.m3u8") ++second;
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(fs::is_empty(m_temp));

    std::string rows = Sql("select relaDir, baseName, fileType, fileStatus, tmStart, tmEnd from tblTasks order by id");
    std::istringstream lines(rows);
    std::string x, badRow, segments, output;
    // Rows come in id order: the two sources added by the test, then the segment folder and the
    // FLV file added by the conversion.
    std::getline(lines, x);
    std::getline(lines, badRow);
    std::getline(lines, segments);
    std::getline(lines, output);
    EXPECT_EQ(x.rfind("/a/b/|x.mp4|1|2|", 0), 0u) << rows;
    // The prefix "/a/b/|x.mp4|1|2|" is 16 characters long, so tmStart begins at 16. In a row
    // ending "|2|100|250" the last bar is at 19, and 19 - 16 = 3 characters give "100".
    int64_t start = std::stoll(x.substr(16, x.rfind('|') - 16));
    int64_t end = std::stoll(x.substr(x.rfind('|') + 1));
    EXPECT_GE(start, before);
    EXPECT_LE(end, after);
    EXPECT_LE(start, end);
    // The failed source ends with status 3, where the converted one has 2.
    EXPECT_EQ(badRow.rfind("/|bad.mp4|1|3|", 0), 0u) << rows;
    EXPECT_EQ(segments, "/a/b/|x/|3|0|0|0") << rows;
    EXPECT_EQ(output, "/a/b/|x.flv|3|0|0|0") << rows;
    EXPECT_TRUE(log.Contains(1, "Unsupported media type[" + m_media + "/bad.mp4]!"));
    // The reason is the probe's last error line.
    EXPECT_EQ(Sql("select failReason from tblTasks where baseName='bad.mp4'"),
              m_media + "/bad.mp4: Invalid data found when processing input\n");

    // A second pass finds nothing to do.
    m_conv.ConvertPending();
    // Still two sources and two outputs: neither the finished nor the failed source was taken
    // again.
    EXPECT_EQ(Sql("select count(*) from tblTasks"), "4\n");
}

TEST_F(AVConvTest, OneKindOfStreamOddSizesFlvSourcesAndQuotedNames)
{
    AVConv::Settings settings;
    settings.enableAutoConv = true;
    Start(settings);
    Source("/", "audio.m4a", "-f lavfi -i sine -c:a aac");
    Source("/", "odd.mp4", "-f lavfi -i testsrc=size=641x361:rate=25 -c:v libx264");
    Source("/", "sp \"q\".mp4", kBoth);
    Source("/", "f.flv", kBoth);
    // Kept to show later that the pass did not rewrite the source.
    auto flvTime = fs::last_write_time(m_media + "/f.flv");
    m_conv.ConvertPending();
    EXPECT_EQ(Probe(m_media + "/audio.flv"), "aac\n");
    // Both odd sides are rounded down to even ones: 641 to 640 and 361 to 360.
    EXPECT_EQ(Probe(m_media + "/odd.flv"), "h264,640,360\n");
    EXPECT_EQ(Probe(m_media + "/sp \"q\".flv"), "h264,160,120\naac\n");
    // Without the iOS option an FLV source is done without a tool run.
    EXPECT_EQ(fs::last_write_time(m_media + "/f.flv"), flvTime);
    EXPECT_EQ(Sql("select baseName, fileStatus from tblTasks where fileType=1 order by id"),
              "audio.m4a|2\nodd.mp4|2\nsp \"q\".mp4|2\nf.flv|2\n");
}

TEST_F(AVConvTest, FlvSourceGetsHlsOnlyWithTheIosOption)
{
    AVConv::Settings settings;
    settings.enableAutoConv = true;
    settings.enableIOS = true;
    Start(settings);
    Source("/", "f.flv", kBoth);
    auto flvTime = fs::last_write_time(m_media + "/f.flv");
    m_conv.ConvertPending();
    EXPECT_TRUE(fs::exists(m_media + "/f/low.m3u8"));
    EXPECT_EQ(fs::last_write_time(m_media + "/f.flv"), flvTime);
    // Only the segment folder is added as an output row; no second row for an FLV file appears.
    EXPECT_EQ(Sql("select baseName, fileType, fileStatus from tblTasks order by id"), "f.flv|1|2\nf/|3|0\n");
}

TEST_F(AVConvTest, FixedSizeIsMadeEven)
{
    AVConv::Settings settings;
    settings.enableAutoConv = true;
    settings.enableFixedWH = true;
    settings.fixedWidth = 401;
    settings.fixedHeight = 301;
    Start(settings);
    Source("/", "v.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -c:v libx264");
    m_conv.ConvertPending();
    // 401x301 becomes 400x300, and the 160x120 source is scaled up to it. There is one line
    // because the source has no sound.
    EXPECT_EQ(Probe(m_media + "/v.flv"), "h264,400,300\n");
}

} // namespace
