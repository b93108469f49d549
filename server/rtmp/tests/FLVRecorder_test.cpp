// The FLV recorder against real files, read back by ffprobe and ffmpeg: timestamps as the packets
// carry them, metadata and codec configurations first, audio-only recordings, appending, and a
// failed write reported.
#include "FLVRecorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <initializer_list>
#include <chrono>
#include <thread>

#include "ChildProcess.h"
#include "PPacket.h"
#include "PeerTools.h"
#include "TempFolder.h"

namespace {

using namespace RTMP;
using namespace RTMPTest;
using namespace std::chrono_literals;

// Length and payload both come from the tag body, so the header cannot disagree with the bytes
// that follow. Only type, timestamp and length are set; the other header fields keep their
// defaults.
PPacket ToPacket(const FlvTag& tag)
{
    PPacket packet;
    packet.m_header.type = tag.type;
    packet.m_header.timestamp = tag.timestamp;
    packet.m_header.length = uint32_t(tag.body.size());
    packet.m_payload.Write(tag.body.data(), uint32_t(tag.body.size()));
    return packet;
}

// A file that does not exist yet counts as 0 bytes, so WaitForSize can start polling before the
// recorder has created it.
uint64_t FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

uint64_t TagBytes(const std::vector<FlvTag>& tags)
{
    uint64_t bytes = 0;
    // Each FLV tag takes an 11-byte header, its body and a 4-byte trailing size: a 100-byte body
    // fills 115 bytes. The file's own start is not counted; callers add 13 for it.
    for (const FlvTag& tag : tags) bytes += 11 + tag.body.size() + 4;
    return bytes;
}

// For AVC and AAC the second body byte is the packet type, and 0 marks the decoder configuration.
// Script tags (type 18) have no such byte. With other codecs that byte would mean something else.
bool IsConfig(const FlvTag& tag) { return tag.type != 18 && tag.body.size() > 1 && tag.body[1] == 0; }
// The upper four bits hold the frame type, 1 for a key frame. An AVC configuration carries the
// same value, as in 0x17 0x00, so it has to be excluded or recording would seem to start there.
bool IsKeyFrame(const FlvTag& tag) { return tag.type == 9 && !tag.body.empty() && (tag.body[0] >> 4) == 1 && !IsConfig(tag); }

// What a recording of the tags holds: the latest metadata and configurations, then everything
// from the first video key frame on.
std::vector<FlvTag> Recordable(const std::vector<FlvTag>& tags)
{
    std::vector<FlvTag> out;
    // These point into the caller's vector and are overwritten by later tags of the same kind, so
    // only the newest of each survives until the first key frame. Without a key frame the result
    // is empty, which is why the audio-only test does not use this function.
    const FlvTag* metadata = nullptr;
    const FlvTag* video = nullptr;
    const FlvTag* audio = nullptr;
    bool started = false;
    for (const FlvTag& tag : tags) {
        if (!started) {
            if (tag.type == 18) metadata = &tag;
            else if (IsConfig(tag)) (tag.type == 9 ? video : audio) = &tag;
            if (!IsKeyFrame(tag)) continue;
            started = true;
            // The order is fixed as metadata, video, audio, whatever order the tags arrived in.
            // The key frame itself is added after them by the push below.
            for (const FlvTag* kept : {metadata, video, audio})
                if (kept != nullptr) out.push_back(*kept);
        }
        out.push_back(tag);
    }
    return out;
}

// The writes finish on the task after Close; the file is complete once it has all its bytes.
bool WaitForSize(const std::string& path, uint64_t size)
{
    // Waits at most 500 times 10 ms, about five seconds. The loop also ends when the file has
    // grown too large, and the exact comparison after it catches that.
    for (int i = 0; i < 500 && FileSize(path) < size; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(FileSize(path), size);
    return FileSize(path) == size;
}

std::string Packets(const std::string& path)
{
    // Gives one CSV line per packet, so comparing the output for two files compares the number,
    // order and times of their packets in one step.
    return RunCapture("ffprobe -v error -show_entries packet=stream_index,pts -of csv '" + path + "'");
}

class FLVRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing program shows up
        // by name here and not as a confusing failure later.
        ASSERT_EQ(MissingPrograms({"ffmpeg", "ffprobe"}), "");
        ASSERT_TRUE(m_dir.IsValid());
    }
    std::vector<FlvTag> Clip(const char* name, bool video, bool audio)
    {
        std::vector<FlvTag> tags;
        std::string path = m_dir.File(name);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(MakeClip(path, 3, video, audio));
        EXPECT_TRUE(ReadFlvTags(path, tags));
        return tags;
    }
    void Record(const std::string& path, const std::vector<FlvTag>& tags, bool append = false)
    {
        // Every recorder call runs on the runner's task, the one given to Open. The lambda uses
        // locals by reference, so Run has to finish it before returning. An ASSERT inside leaves
        // only the lambda, and the file may still be growing after Close, so callers wait for its
        // size.
        m_runner.Run([&] {
            ASSERT_EQ(m_recorder.Open(m_runner.GetTask(), path.c_str(), append), 0);
            for (const FlvTag& tag : tags) ASSERT_EQ(m_recorder.WritePacket(ToPacket(tag)), 0);
            m_recorder.Close();
        });
    }

    // Members are destroyed in reverse order: the recorder first, then the runner whose task it
    // was opened with, and the folder with the files last.
    NW::test::TempFolder m_dir;
    TaskRunner m_runner;
    FLVRecorder m_recorder;
};

TEST_F(FLVRecorderTest, RecordingHoldsEveryTagAtItsOwnTime)
{
    std::vector<FlvTag> tags = Clip("source.flv", true, true);
    ASSERT_GT(tags.size(), 100u);
    // Later in a stream: times beyond 24 bits use the extension byte.
    for (FlvTag& tag : tags)
        if (tag.type != 18) tag.timestamp += 0x01000000;
    std::string path = m_dir.File("recorded.flv");
    Record(path, tags);
    tags = Recordable(tags);
    // The 13 bytes are the 9-byte FLV file header and the 4-byte previous-tag size, zero, that
    // precedes the first tag.
    ASSERT_TRUE(WaitForSize(path, 13 + TagBytes(tags)));
    std::vector<FlvTag> recorded;
    uint8_t flags = 0;
    ASSERT_TRUE(ReadFlvTags(path, recorded, &flags));
    // The header flags are 4 for audio plus 1 for video.
    EXPECT_EQ(flags, 5);
    ASSERT_EQ(recorded.size(), tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(recorded[i].type, tags[i].type);
        EXPECT_EQ(recorded[i].timestamp, tags[i].type == 18 ? 0u : tags[i].timestamp) << "tag " << i;
        EXPECT_EQ(recorded[i].body, tags[i].body);
    }
    std::string codecs = RunCapture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "'");
    EXPECT_NE(codecs.find("h264"), std::string::npos);
    EXPECT_NE(codecs.find("aac"), std::string::npos);
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST_F(FLVRecorderTest, AudioBeforeTheFirstKeyFrameWaitsButMetadataAndConfigurationsComeFirst)
{
    std::vector<FlvTag> tags = Clip("source.flv", true, true);
    // The headers, then half a second of audio ahead of the first key frame: that audio waits,
    // the metadata and configurations do not get lost.
    std::vector<FlvTag> reordered;
    std::vector<FlvTag> rest;
    int early = 0;
    for (const FlvTag& tag : tags) {
        // The counter is raised only for audio frames under 500 ms, since the conditions before it
        // stop the evaluation for other tags. Its comparison is true each time, so it counts
        // without changing the choice.
        bool head = tag.type == 18 || IsConfig(tag) || (tag.type == 8 && tag.timestamp < 500 && ++early > 0);
        (head ? reordered : rest).push_back(tag);
    }
    // Without enough early audio the reordering would change nothing and the test would prove
    // nothing.
    ASSERT_GT(early, 5);
    reordered.insert(reordered.end(), rest.begin(), rest.end());
    std::string path = m_dir.File("recorded.flv");
    Record(path, reordered);
    ASSERT_TRUE(WaitForSize(path, 13 + TagBytes(Recordable(reordered))));
    std::vector<FlvTag> recorded;
    ASSERT_TRUE(ReadFlvTags(path, recorded));
    ASSERT_GE(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].type, 18u);
    EXPECT_EQ(recorded[1].type, 9u);
    EXPECT_EQ(recorded[1].body[1], 0);  // AVC sequence header
    EXPECT_EQ(recorded[2].type, 8u);
    EXPECT_EQ(recorded[2].body[1], 0);  // AAC sequence header
    EXPECT_EQ(recorded[3].type, 9u);
    EXPECT_EQ(recorded[3].body[0] >> 4, 1);  // key frame
    std::string codecs = RunCapture("ffprobe -v error -show_entries stream=codec_name,profile -of csv=p=0 '" + path + "'");
    EXPECT_NE(codecs.find("aac,LC"), std::string::npos) << codecs;
}

TEST_F(FLVRecorderTest, AudioOnlyStreamIsRecorded)
{
    std::vector<FlvTag> tags = Clip("source.flv", false, true);
    std::string path = m_dir.File("recorded.flv");
    Record(path, tags);
    ASSERT_TRUE(WaitForSize(path, 13 + TagBytes(tags)));
    EXPECT_EQ(Packets(path), Packets(m_dir.File("source.flv")));
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST_F(FLVRecorderTest, AppendContinuesTheFileWithoutASecondHeader)
{
    std::vector<FlvTag> tags = Clip("source.flv", true, true);
    std::string path = m_dir.File("recorded.flv");
    Record(path, tags);
    tags = Recordable(tags);
    // The first part includes the 13 bytes at the start of the file. The second wait adds tag
    // bytes only, so another file header would make the size wrong.
    uint64_t first = 13 + TagBytes(tags);
    ASSERT_TRUE(WaitForSize(path, first));
    std::vector<FlvTag> later = tags;
    for (FlvTag& tag : later)
        if (tag.type != 18) tag.timestamp += 3000;
    Record(path, later, true);
    ASSERT_TRUE(WaitForSize(path, first + TagBytes(Recordable(later))));
    std::vector<FlvTag> recorded;
    ASSERT_TRUE(ReadFlvTags(path, recorded));
    ASSERT_EQ(recorded.size(), 2 * tags.size());
    // The appended tags continue after the last time of the first part, with the same spacing.
    uint32_t lastFirst = 0;
    for (size_t i = 0; i < tags.size(); ++i)
        if (recorded[i].type != 18) lastFirst = std::max(lastFirst, recorded[i].timestamp);
    // The first tag that is neither metadata nor configuration is the zero point for the appended
    // times.
    uint32_t firstFrame = 0;
    for (const FlvTag& tag : later)
        if (tag.type != 18 && !IsConfig(tag)) {
            firstFrame = tag.timestamp;
            break;
        }
    for (size_t i = 0; i < tags.size(); ++i) {
        const FlvTag& tag = recorded[tags.size() + i];
        bool header = later[i].type == 18 || IsConfig(later[i]);
        // Headers land 1 ms after the first part, and frames keep their distance from the first
        // appended frame. With lastFirst 2980 and firstFrame 3000, a frame at 3040 is expected at
        // 2981 + 40 = 3021.
        uint32_t expected = lastFirst + 1 + (header ? 0 : later[i].timestamp - firstFrame);
        EXPECT_EQ(tag.timestamp, expected) << "appended tag " << i;
    }
    EXPECT_TRUE(DecodesCleanly(path));
}

// One file has one writer: a second recording of it is refused until the first has ended.
TEST_F(FLVRecorderTest, FileBeingRecordedIsNotOpenedByASecondRecorder)
{
    std::string path = m_dir.File("busy.flv");
    FLVRecorder second;
    m_runner.Run([&] {
        ASSERT_EQ(m_recorder.Open(m_runner.GetTask(), path.c_str(), false), 0);
        EXPECT_EQ(second.Open(m_runner.GetTask(), path.c_str(), true), 30);
        m_recorder.Close();
    });
    // The claim on the file may outlast Close while pending writes finish, so opening is retried
    // for about two seconds. The second recorder is closed in the same task run that opened it.
    for (int i = 0; i < 200; ++i) {
        int result = -1;
        m_runner.Run([&] {
            result = second.Open(m_runner.GetTask(), path.c_str(), true);
            if (result == 0) second.Close();
        });
        if (result == 0) return;
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the file stayed claimed after its recording ended";
}

TEST_F(FLVRecorderTest, FailedWriteIsReportedAndEndsTheRecording)
{
    // The callback may run on the task's thread while the test thread polls, hence the atomics.
    // The code is stored before the count is raised, so a nonzero count means the code is there.
    struct Failures {
        std::atomic<int> count{0};
        std::atomic<int> code{0};
    } failures;
    m_recorder.SetFailureCallback(
        [](void* context, int result) {
            auto* seen = static_cast<Failures*>(context);
            seen->code = result;
            ++seen->count;
        },
        &failures);
    std::vector<FlvTag> tags = Clip("source.flv", true, true);
    // The disk is full for every write.
    m_runner.Run([&] {
        // On Linux this device opens normally but refuses each write with a disk-full error, so
        // Open returns 0 and the failure appears only later, through the callback.
        ASSERT_EQ(m_recorder.Open(m_runner.GetTask(), "/dev/full", false), 0);
        for (const FlvTag& tag : tags) m_recorder.WritePacket(ToPacket(tag));
    });
    for (int i = 0; i < 500 && failures.count == 0; ++i) std::this_thread::sleep_for(10ms);
    // Many tags were handed over, yet the failure is reported once. The recorder then is closed
    // without a call to Close, and further packets get 25.
    EXPECT_EQ(failures.count, 1);
    EXPECT_NE(failures.code, 0);
    m_runner.Run([&] {
        EXPECT_EQ(m_recorder.GetState(), FLVRecorder::kClosed);
        EXPECT_EQ(m_recorder.WritePacket(ToPacket(tags[0])), 25);
    });
}

TEST_F(FLVRecorderTest, FileThatCannotBeOpenedGives30)
{
    m_runner.Run([&] { EXPECT_EQ(m_recorder.Open(m_runner.GetTask(), m_dir.File("no/such/folder.flv").c_str(), false), 30); });
    // The failed Open left no recording behind, so a packet is refused just as it is after a
    // recording has ended.
    m_runner.Run([&] { EXPECT_EQ(m_recorder.WritePacket(PPacket()), 25); });
}

} // namespace
