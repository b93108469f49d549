// The media folder scanner over real folders with a probe tool of the test's own (a script that
// logs each call and answers by the file name): the extension list, what is recorded and with
// which folders, what is probed again, link loops, the wake-ups and the interval between passes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWRuntime.h"

#include "AVScan.h"
#include "AVTaskMgr.h"
#include "PeerTools.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Global because Folder is a plain function without a context argument. Each test that scans fills
// it before the first pass and leaves it alone while passes run, since Folder hands out pointers
// into these strings.
std::vector<std::string> g_folders;

// A null pointer past the last entry marks the end of the list.
const char* Folder(uint32_t index) { return index < g_folders.size() ? g_folders[index].c_str() : nullptr; }

// The script is called with -i and the file, so $2 is the file. Each call logs its time and that
// path, and then the name picks the answer. The first case only delays and grows the file, so
// "slow-none" goes on to the second case and reports a data stream alone. A "broken" file ends
// with exit code 1 and a message on standard error that closes with a blank line.
constexpr const char* kProbe = R"(#!/bin/sh
echo "$(date +%s.%N) $2" >> "$PROBE_LOG"
case "$2" in
  *slow*) sleep 1.2; echo grown >> "$2" ;;
esac
case "$2" in
  *broken*) printf 'Traceback (most recent call last):\n  File "avprobe", line 1\nbroken.mp4: Invalid data\n\n' >&2; exit 1 ;;
  *none*) echo "XML_AVINFO_START<AVInfoRoot><Input><Stream><codec_type>data</codec_type></Stream></Input></AVInfoRoot>XML_AVINFO_END" ;;
  *) echo "banner XML_AVINFO_START<AVInfoRoot><Input><Stream><codec_type>video</codec_type><width>8</width></Stream><Stream><codec_type>audio</codec_type></Stream></Input></AVInfoRoot>XML_AVINFO_END" ;;
esac
)";

// Stopping in the destructor also covers a test that an ASSERT ends early.
struct TestRuntime : NW::NWRuntime {
    ~TestRuntime() { Stop(); }
};

class AVScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_runtime.Start(NW::NWRuntime::kTaskMgrA | NW::NWRuntime::kTaskMgrB | NW::NWRuntime::kTimerMgr, 1, 2),
                  0);
        fs::create_directories(m_dir.File("tools"));
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable and run.
        std::ofstream(m_dir.File("tools/avprobe")) << kProbe;
        fs::permissions(m_dir.File("tools/avprobe"), fs::perms::owner_all);
        // The scanner does not know about the log; the script inherits the variable from the
        // test's process.
        setenv("PROBE_LOG", m_log.c_str(), 1);
        m_tasks.SetPath(m_dir.File("db/avconv.db"));
        m_scan.SetTaskMgr(&m_tasks);
        m_scan.SetFolderSource(Folder);
    }
    void TearDown() override { unsetenv("PROBE_LOG"); }
    void Touch(const std::string& name) { 
        // The five bytes written below are the file size 5 that the rows show.
        fs::create_directories(fs::path(name).parent_path());
        std::ofstream(name) << "media";
    }
    // The files probed so far, in order.
    std::vector<std::string> Probed()
    {
        // The log is split at white space, so the media paths of these tests must not contain
        // blanks.
        std::ifstream in(m_log);
        std::vector<std::string> files;
        std::string time, file;
        while (in >> time >> file) files.push_back(file);
        return files;
    }
    std::vector<double> ProbeTimes()
    {
        // The times are seconds with a fraction, taken as each probe starts and before a slow one
        // sleeps.
        std::ifstream in(m_log);
        std::vector<double> times;
        std::string time, file;
        while (in >> time >> file) times.push_back(std::stod(time));
        return times;
    }
    std::string Rows()
    {
        return RTMPTest::RunCapture("sqlite3 '" + m_dir.File("db/avconv.db") +
                                    "' 'select baseDir, relaDir, baseName, fileType, fileStatus, mediaType, "
                                    "fileSize from tblTasks order by baseName'");
    }

    // Members are destroyed from the last to the first: the scanner, the runtime, the task table
    // and then the folder that holds the database. The folder also has to come first because the
    // log path below is built from it.
    NW::test::TempFolder m_dir;
    std::string m_log = m_dir.File("probe.log");
    AVTaskMgr m_tasks;
    // The scanner goes before the runtime it runs on.
    TestRuntime m_runtime;
    AVScan m_scan;
};

TEST(ExtensionListTest, TokensAndMatches)
{
    struct Case {
        const char* list;
        const char* name;
        bool matches;
    };
    // The tokens may be split by semicolons, blanks or commas and may start with a dot. The
    // comparison ignores case and takes the whole text after the last dot: "clip.mp4.bak" is a
    // "bak", "mp4" has no extension, and "a.mp" is not a shorter match for "mp4".
    for (const Case& c : {Case{"MP4", "clip.mp4", true}, Case{"MP4", "CLIP.Mp4", true}, Case{"MP4", "clip.mp4.bak", false},
                          Case{"MP4", "mp4", false}, Case{".mp4;.flv", "a.flv", true}, Case{"mp4 flv", "a.flv", true},
                          Case{"mp4,m-2_v", "a.m-2_v", true}, Case{"", "a.mp4", false}, Case{"mp4", "a.", false},
                          Case{"mp4", "a.mp", false}}) {
        ExtensionList list;
        list.Parse(c.list);
        EXPECT_EQ(list.Matches(c.name), c.matches) << c.list << " / " << c.name;
    }
    ExtensionList list;
    list.Parse(" .mp4;.flv, ; mov ");
    // The tokens are mp4, flv and mov; the empty pieces between neighbouring separators do not
    // count.
    EXPECT_EQ(list.GetCount(), 3u);
}

TEST_F(AVScanTest, RecordsNewMediaFilesOnceWithTheirFolders)
{
    const std::string media = m_dir.File("media");
    for (const char* name :
         {"clip.mp4", "CLIP.Mp4", "clip.mp4.bak", "noext", "a/b/deep.mp4", "none.mp4", "broken.mp4", "x.flv"})
        Touch(media + "/" + name);
    // The link leads from media/a back to media, so a scan that followed it would meet clip.mp4
    // again under a/loop/, a/loop/a/loop/ and so on. The expected rows hold each file once, under
    // its real folder.
    fs::create_directory_symlink(media, media + "/a/loop");
    const std::string second = m_dir.File("second");
    Touch(second + "/s.mp4");
    // The first folder's closing slash has to be gone from the recorded baseDir, and the missing
    // folder must not keep the scan from reaching the one after it.
    g_folders = {media + "/", m_dir.File("missing"), second};
    // The null is the converter's place: this test has nobody to wake.
    ASSERT_EQ(m_scan.Init(m_runtime.GetTaskMgrB(), m_runtime.GetTimerMgr(), nullptr, m_dir.File("tools/"), ".mp4;.flv",
                          30),
              0);
    // Passes on the test's thread: the scanner's task has no event.
    m_scan.ScanFolders();

    // Files without media, or that the probe fails on, are recorded as failed.
    EXPECT_EQ(Rows(), media + "|/|CLIP.Mp4|1|0|3|5\n" + media + "|/|broken.mp4|1|3|0|5\n" + media +
                          "|/|clip.mp4|1|0|3|5\n" + media + "|/a/b/|deep.mp4|1|0|3|5\n" + media +
                          "|/|none.mp4|1|3|0|5\n" + second + "|/|s.mp4|1|0|3|5\n" + media + "|/|x.flv|1|0|3|5\n");
    // The reason is the last line with text on the tool's standard error, not the "Traceback" line
    // before it or the blank one after it. A probe that succeeds without usable streams gets a
    // reason of the scanner's own.
    EXPECT_EQ(RTMPTest::RunCapture("sqlite3 '" + m_dir.File("db/avconv.db") +
                                   "' 'select baseName, failReason from tblTasks where fileStatus=3 order by baseName'"),
              "broken.mp4|broken.mp4: Invalid data\nnone.mp4|no audio or video stream\n");
    std::vector<std::string> first = Probed();
    // Of the eight files in the first folder, clip.mp4.bak and noext do not match the list, which
    // leaves six; s.mp4 of the second folder is the seventh.
    EXPECT_EQ(first.size(), 7u);
    // Known files are not probed again, however they changed; a failed one is, once it changed.
    std::ofstream(media + "/clip.mp4") << "changed content";
    m_scan.ScanFolders();
    EXPECT_EQ(Probed().size(), 7u);
    // The content grows from 5 to 15 bytes, so the file differs in size and not just in its
    // modification time.
    std::ofstream(media + "/none.mp4") << "changed content";
    m_scan.ScanFolders();
    // The file fails again in the pass before, and this one must leave it alone: the count is 8
    // and not 9 only if the repeated failure was stored with the file's new state.
    m_scan.ScanFolders();
    std::vector<std::string> again = Probed();
    ASSERT_EQ(again.size(), 8u);
    EXPECT_EQ(again.back(), media + "/none.mp4");
    std::string reason;
    // Media type 0 means that the file cannot be used, and the reason is filled in for the caller
    // to record.
    EXPECT_EQ(m_scan.GetMediaType(media + "/none.mp4", reason), 0);
    EXPECT_EQ(reason, "no audio or video stream");
}

TEST_F(AVScanTest, PassesWakeTheConverterAndFollowTheIntervalAfterEachPass)
{
    const std::string media = m_dir.File("media");
    Touch(media + "/new.mp4");
    Touch(media + "/slow-none.mp4");
    g_folders = {media};
    // The counter is atomic because the events arrive on a thread of the runtime while the test's
    // thread reads it.
    struct Converter : NW::NWEventFactory {
        std::atomic<int> passes{0};
        bool _EventProc(NW::NWEvent* event) override
        {
            // The event's number is in the upper 16 bits of the type, matching the shift in the
            // PostEvent call below.
            if ((event->type >> 16) == AVScan::kEvConvert) ++passes;
            return true;
        }
    } converter;
    ASSERT_EQ(converter.Attach(m_runtime.GetTaskMgrB()), 0);
    ASSERT_EQ(m_scan.Init(m_runtime.GetTaskMgrB(), m_runtime.GetTimerMgr(), &converter, m_dir.File("tools/"), "mp4", 1),
              0);
    // Only the first pass is asked for; the later ones have to come from the scanner's own timer.
    m_scan.PostEvent(AVScan::kEvScan << 16, nullptr, 0, 0, nullptr);
    // Four probes are two from the first pass and one from each of the next two. That takes about
    // 4.4 s, three sleeps of 1.2 s and two waits of 1 s, so 10 s leaves room for a busy machine.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ProbeTimes().size() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    std::vector<double> times = ProbeTimes();
    // The converter is a local object and is destroyed before the fixture's scanner, so it is
    // detached while both still exist.
    converter.Detach();
    ASSERT_GE(times.size(), 4u);
    // Only the first pass recorded a file that is ready for conversion, new.mp4. Passes that
    // merely meet the failed file again must not wake the converter.
    EXPECT_EQ(converter.passes, 1);
    // Pass 1 probes both files, later passes only the failed one, which its probe changes each
    // time; each pass lasts 1.2 s and the next one starts 1 s after it ended.
    std::vector<std::string> files = Probed();
    EXPECT_EQ(std::count(files.begin(), files.end(), media + "/new.mp4"), 1);
    // The loop starts at 2 because the first two probes belong to the same pass.
    for (size_t i = 2; i < times.size(); ++i) {
        double gap = times[i] - times[i - 1];
        // The expected gap is 1.2 + 1 = 2.2 s, less a little for the clock. An interval counted
        // from the start of a pass would stay below this bound.
        EXPECT_GE(gap, 2.15) << i;
        EXPECT_LT(gap, 3.5) << i;
    }
}

} // namespace
