// Recorded playback over loopback with a raw client: the status sequences of a play, a seek, a
// pause and the end, a second play and a play list, the recording a name falls back to, names
// that are no FLV file, "getStreamLength", pacing against real time, recording and playing the
// same file, and twenty players of one file on one index and one descriptor.
#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/CommandClient.h"
#include "FlvBuilder.h"
#include "MediaFileLocks.h"
#include "MediaFolderServer.h"
#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWBlockReader.h"
#include "PeerTools.h"

namespace {

using namespace RTMPTest;
using namespace RTMP;
using namespace AMFUtils;
using RawRtmp::Client;
using RawRtmp::Message;
using namespace std::chrono_literals;

// Appended rather than "tag" + number: g++ 12 misreads that form inlined here (-Wrestrict).
std::string Tagged(const char* tag, uint32_t value)
{
    std::string text = tag;
    text += std::to_string(value);
    return text;
}

// A client that plays and reads what it gets as short texts: "ctrl<event>", a status code,
// "meta", "a<time>" and "v<time>" for media.
class PlayClient : public CommandClient {
public:
    bool Begin(uint16_t port)
    {
        if (!Open(port) || ConnectCode("vod") != "NetConnection.Connect.Success") return false;
        m_stream = CreateStream();
        return m_stream != 0;
    }
    void Play(const char* name, double start = -2, double duration = -1)
    {
        MCommand command;
        command.SetName("play");
        command.SetTransactionId(0);
        command.AppendString(name);
        command.AppendNumber(start);
        command.AppendNumber(duration);
        Send(command, m_stream, 8);
    }
    void Seek(AMFVar* time)
    {
        MCommand command;
        command.SetName("seek");
        command.SetTransactionId(0);
        command.AppendValue(time);
        Send(command, m_stream, 8);
    }
    void Pause(bool pause, double time = 0, bool withTime = true)
    {
        MCommand command;
        command.SetName("pause");
        command.SetTransactionId(0);
        command.AppendValue(new AMFBool(pause));
        if (withTime) command.AppendNumber(time);
        Send(command, m_stream, 8);
    }
    // The next message as text; empty on time-out or close.
    std::string Next(int timeoutMs = 5000)
    {
        Message message;
        for (;;) {
            if (ReadMessage(message, timeoutMs) != kMessage) return "";
            switch (message.type) {
            case 4: return Tagged("ctrl", message.U16(0));
            case 8: return Tagged("a", message.timestamp);
            case 9: return Tagged("v", message.timestamp);
            case 18: return message.Contains("onMetaData") ? "meta" : "data";
            case 20: {
                PPacket packet;
                packet.m_header.type = 20;
                packet.m_payload.Write(message.payload.data(), uint32_t(message.payload.size()));
                MCommand command;
                if (!DecodeMessage(&m_amf, command, packet)) return "bad command";
                std::string code = Code(command);
                return code.empty() ? command.Name() : code;
            }
            default: break;  // chunk sizes and the like
            }
        }
    }
    // Texts up to and including the first that matches, or all until a pause of the stream.
    std::vector<std::string> Until(const std::string& last, int timeoutMs = 5000)
    {
        std::vector<std::string> texts;
        for (std::string text = Next(timeoutMs); !text.empty(); text = Next(timeoutMs)) {
            texts.push_back(text);
            if (text == last) break;
        }
        return texts;
    }
    // Reads up to the first video at or past the time; its timestamp, -1 when none comes.
    long VideoFrom(long time)
    {
        for (std::string text = Next(); !text.empty(); text = Next())
            if (text[0] == 'v' && std::stol(text.substr(1)) >= time) return std::stol(text.substr(1));
        return -1;
    }

    uint32_t m_stream = 0;

private:
    AMFContext m_amf;
};

bool IsMedia(const std::string& text) { return !text.empty() && (text[0] == 'a' || text[0] == 'v'); }

long TimeOf(const std::string& text) { return std::stol(text.substr(1)); }

// Descriptors of this process open on the file.
int OpenDescriptors(const std::string& path)
{
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* entry = fds != nullptr ? readdir(fds) : nullptr) {
        char target[4096];
        ssize_t n = readlink(("/proc/self/fd/" + std::string(entry->d_name)).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == path) ++count;
    }
    if (fds != nullptr) closedir(fds);
    return count;
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(TinyFlv().Save(m_server.File("tiny.flv")));
        ASSERT_TRUE(LongFlv(30000).Save(m_server.File("long.flv")));
        ASSERT_TRUE(LongFlv(2000).Save(m_server.File("short.flv")));
    }
    void Begin(PlayClient& client) { ASSERT_TRUE(client.Begin(m_server.Port())); }

    MediaFolderServer m_server;
};

TEST_F(PlaybackTest, PlayOfARecordingSendsTheStatusSequenceThenEveryTag)
{
    const std::vector<std::string> headers = {"ctrl4", "ctrl0", "NetStream.Play.Reset", "NetStream.Play.Start",
                                              "meta", "a0", "v0"};
    struct Case {
        double start;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        // No start: every record from the first.
        {-2, {"a0", "v0", "v0", "a23", "v40", "v80"}},
        // Start 0: from the first keyframe, the audio before it skipped.
        {0, {"v0", "v0", "a23", "v40", "v80"}},
    };
    for (const Case& c : cases) {
        PlayClient client;
        ASSERT_NO_FATAL_FAILURE(Begin(client));
        client.Play("tiny", c.start);
        std::vector<std::string> expected = headers;
        expected.insert(expected.end(), c.tags.begin(), c.tags.end());
        expected.push_back("ctrl1");
        expected.push_back("NetStream.Play.Complete");
        // Players end on the stop that follows the completion.
        expected.push_back("NetStream.Play.Stop");
        EXPECT_EQ(client.Until("NetStream.Play.Stop"), expected) << c.start;
    }
}

TEST_F(PlaybackTest, APlayWhoseEndLiesBeforeItsStartCompletesAfterTheHeaders)
{
    // Keyframes out of time order: 3000 ms finds the third, 4000 ms the second.
    FlvBuilder flv;
    for (uint32_t t : {0, 5000, 3000, 10000}) flv.AddTag(9, t, {0x12, 0, 0, 0x84, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(flv.Save(m_server.File("unordered.flv")));
    PlayClient client;
    ASSERT_NO_FATAL_FAILURE(Begin(client));
    client.Play("unordered", 3000, 1000);
    EXPECT_EQ(client.Until("NetStream.Play.Stop"),
              (std::vector<std::string>{"ctrl4", "ctrl0", "NetStream.Play.Reset", "NetStream.Play.Start", "meta", "ctrl1",
                                        "NetStream.Play.Complete", "NetStream.Play.Stop"}));
}

TEST_F(PlaybackTest, SeekNotifiesAndContinuesAtTheChosenKeyframe)
{
    PlayClient client;
    ASSERT_NO_FATAL_FAILURE(Begin(client));
    client.Seek(new AMFNumber(1000));
    EXPECT_EQ(client.Next(), "NetStream.Seek.Failed");
    client.Play("long");
    ASSERT_GE(client.VideoFrom(1000), 1000);
    client.Seek(new AMFNumber(20300));
    std::vector<std::string> texts = client.Until("NetStream.Seek.Notify");
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 5, texts.end()),
              (std::vector<std::string>{"ctrl1", "ctrl4", "ctrl0", "NetStream.Play.Start", "NetStream.Seek.Notify"}));
    EXPECT_EQ(client.Next(), "v20000");
    client.Seek(new AMFString("later"));
    EXPECT_EQ(client.Until("NetStream.Seek.Failed").back(), "NetStream.Seek.Failed");
    // Any number is taken: a negative one starts again at the first keyframe.
    client.Seek(new AMFNumber(-5e18));
    client.Until("NetStream.Seek.Notify");
    EXPECT_EQ(client.Next(), "v0");
}

TEST_F(PlaybackTest, PauseHoldsTheStreamAndUnpauseOrASecondPlayResumesIt)
{
    PlayClient client;
    ASSERT_NO_FATAL_FAILURE(Begin(client));
    client.Play("long");
    ASSERT_GE(client.VideoFrom(1000), 1000);
    client.Pause(true, 1000, false);
    EXPECT_EQ(client.Until("NetStream.Pause.Failed").back(), "NetStream.Pause.Failed");
    for (int round = 0; round < 2; ++round) {
        client.Pause(true, 1000);
        std::vector<std::string> before = client.Until("NetStream.Pause.Notify");
        ASSERT_EQ(before.back(), "NetStream.Pause.Notify");
        long last = 0;
        for (const std::string& text : before)
            if (IsMedia(text)) last = TimeOf(text);
        // Nothing more while paused.
        EXPECT_EQ(client.Next(700), "");
        if (round == 0) client.Pause(false);
        else client.Play("tiny");
        std::string resumed = client.Next();
        ASSERT_TRUE(IsMedia(resumed)) << resumed;
        EXPECT_GE(TimeOf(resumed), last - 40) << round;
    }
}

TEST_F(PlaybackTest, APlayListPlaysItsItemsInTurnAndCompletesOnce)
{
    // The second name must join while the first item still plays: a paused item cannot end, and
    // the pause lands long before a paced 30 s file could. Near its end, the rest is short.
    PlayClient client;
    ASSERT_NO_FATAL_FAILURE(Begin(client));
    client.Play("long");
    ASSERT_GE(client.VideoFrom(1000), 1000);
    client.Pause(true, 1000);
    ASSERT_EQ(client.Until("NetStream.Pause.Notify").back(), "NetStream.Pause.Notify");
    client.Seek(new AMFNumber(29000));
    ASSERT_EQ(client.Until("NetStream.Seek.Notify").back(), "NetStream.Seek.Notify");
    // A new play resumes the paused item; the named one follows it.
    client.Play("short");
    std::vector<std::string> texts = client.Until("NetStream.Play.Complete", 8000);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"a1980", "ctrl1", "NetStream.Play.Complete"}));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "NetStream.Play.Complete"), 1);
    auto endOfFirst = std::find(texts.begin(), texts.end(), "a29980");
    auto startOfSecond = std::find(texts.begin(), texts.end(), "NetStream.Play.Start");
    EXPECT_NE(endOfFirst, texts.end());
    EXPECT_LT(endOfFirst, startOfSecond);
}

TEST_F(PlaybackTest, NamesWithoutAPlayableRecording)
{
    std::ofstream(m_server.File("x"), std::ios::binary) << "\0\0\0\x18" "ftypisom" "\0\0\0\0";
    struct Case {
        const char* name;
        double start;
    };
    const Case cases[] = {{"mp4:x", -2}, {"absent", 0}, {"tiny", -1}};
    for (const Case& c : cases) {
        PlayClient client;
        ASSERT_NO_FATAL_FAILURE(Begin(client));
        client.Play(c.name, c.start);
        EXPECT_EQ(client.Next(), "NetStream.Play.StreamNotFound") << c.name;
    }
    EXPECT_NE(access(m_server.File("x").c_str(), F_OK), -1);
    EXPECT_EQ(access(m_server.File("x.idx").c_str(), F_OK), -1);
}

TEST_F(PlaybackTest, EmptyAndDotNamesNeitherPlayNorPublish)
{
    // The files these names would map to are there: only the name refuses them.
    for (const char* file : {".flv", "..flv", "...flv"}) ASSERT_TRUE(TinyFlv().Save(m_server.File(file)));
    for (const char* name : {"", ".", "..", "?mode=1"}) {
        PlayClient player;
        ASSERT_NO_FATAL_FAILURE(Begin(player));
        player.Play(name, 0);
        EXPECT_EQ(player.Next(), "NetStream.Play.StreamNotFound") << name;
        for (const char* type : {"live", "record", "live&record"}) {
            PlayClient publisher;
            ASSERT_NO_FATAL_FAILURE(Begin(publisher));
            EXPECT_EQ(publisher.Publish(publisher.m_stream, name, type), "NetStream.Publish.BadName") << name << type;
        }
    }
    const std::string streams = m_server.File("Apps/vod/streams/");
    for (const char* file : {".flv", "..flv", "...flv"}) EXPECT_EQ(access((streams + file).c_str(), F_OK), -1) << file;
}

TEST_F(PlaybackTest, GetStreamLengthOfRecordingsLiveNamesAndAbsentFiles)
{
    PlayClient publisher;
    ASSERT_NO_FATAL_FAILURE(Begin(publisher));
    ASSERT_EQ(publisher.Publish(publisher.m_stream, "cam", "live"), "NetStream.Publish.Start");
    PlayClient client;
    ASSERT_NO_FATAL_FAILURE(Begin(client));
    struct Case {
        const char* name;
        const char* reply;
        double length;
    };
    const Case cases[] = {{"tiny", "_result", 12.34}, {"cam", "_result", -1}, {"absent", "onStatus", 0}};
    for (const Case& c : cases) {
        client.Call("getStreamLength", 7, new AMFString(c.name));
        MCommand reply;
        ASSERT_TRUE(client.ReadCommand(reply)) << c.name;
        EXPECT_STREQ(reply.Name(), c.reply) << c.name;
        EXPECT_EQ(reply.TransactionId(), 7);
        if (std::string(c.reply) == "_result") {
            auto* length = dynamic_cast<AMFNumber*>(reply.ValueAt(3));
            ASSERT_NE(length, nullptr) << c.name;
            EXPECT_NEAR(length->Value(), c.length, 1e-9) << c.name;
        } else {
            EXPECT_EQ(client.Code(reply), "NetStream.Play.StreamNotFound");
        }
    }
}

// Realtime: media time sent against the wall time played; a slow machine sends less, never more.
TEST_F(PlaybackTest, PacingKeepsAFastReaderWithinTwelveSecondsOfRealTime)
{
    ASSERT_TRUE(LongFlv(16000).Save(m_server.File("pace.flv")));
    PlayClient client;
    ASSERT_NO_FATAL_FAILURE(Begin(client));
    auto began = std::chrono::steady_clock::now();
    client.Play("pace");
    long newest = 0;
    int checks = 0;
    for (std::string text = client.Next(); !text.empty() && text != "NetStream.Play.Complete"; text = client.Next()) {
        if (!IsMedia(text)) continue;
        newest = std::max(newest, TimeOf(text));
        long elapsed = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  began).count());
        if (newest % 1000 == 0) {
            ++checks;
            EXPECT_LE(newest, elapsed + 12000) << "after " << elapsed << " ms";
        }
    }
    EXPECT_EQ(newest, 15980);
    EXPECT_GE(checks, 10);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 3500ms);
}

TEST_F(PlaybackTest, AFileBeingRecordedIsNotPlayedAndOneBeingPlayedIsNotRecorded)
{
    PlayClient recorder;
    ASSERT_TRUE(recorder.Open(m_server.Port()));
    ASSERT_EQ(recorder.ConnectCode("live"), "NetConnection.Connect.Success");
    uint32_t stream = recorder.CreateStream();
    ASSERT_EQ(recorder.Publish(stream, "rec", "record"), "NetStream.Publish.Start");
    const std::string recording = m_server.File("Apps/live/streams/rec.flv");
    EXPECT_TRUE(FLVUtils::MediaFileLocks::IsRecording(recording));
    PlayClient player;
    ASSERT_NO_FATAL_FAILURE(Begin(player));
    player.Play("rec", 0);
    EXPECT_EQ(player.Next(), "NetStream.Play.StreamNotFound");
    recorder.Call("closeStream", 0, nullptr, stream);
    // The stream's own unpublish status shows that the recording has ended.
    ASSERT_EQ(recorder.Next(), "NetStream.Unpublish.Success");
    // The file itself is let go once the recording's last write has completed, which may come
    // just after the status.
    ASSERT_TRUE(WaitUntil([&] { return !FLVUtils::MediaFileLocks::IsRecording(recording); }, 5s));
    ASSERT_TRUE(LongFlv(30000).Save(recording));
    player.Play("rec", 0);
    EXPECT_EQ(player.VideoFrom(0), 0);
    EXPECT_EQ(recorder.Publish(stream, "rec", "append"), "NetStream.Publish.BadName");
}

TEST_F(PlaybackTest, TwentyPlayersShareOneIndexAndOneDescriptor)
{
    std::string path = m_server.File("long.flv");
    {
        std::vector<std::unique_ptr<PlayClient>> players;
        for (int i = 0; i < 20; ++i) {
            players.push_back(std::make_unique<PlayClient>());
            ASSERT_NO_FATAL_FAILURE(Begin(*players.back()));
            players.back()->Play("long");
        }
        for (auto& player : players) ASSERT_EQ(player->VideoFrom(0), 0);
        EXPECT_EQ(OpenDescriptors(path), 1);
    }
    // The last player gone, the index and its descriptor go.
    for (int i = 0; i < 200 && OpenDescriptors(path) > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(OpenDescriptors(path), 0);
}

// The players of one file read each of its blocks from the file once, whatever the order in which
// they reach them: a file of no more blocks than the reads keep.
TEST_F(PlaybackTest, TwentyPlayersReadEachBlockOfTheFileOnce)
{
    FlvBuilder flv;
    constexpr uint32_t kLastVideo = 7960;
    for (uint32_t t = 0; t <= kLastVideo; t += 40) {
        std::vector<uint8_t> body(5000, uint8_t(t));
        body[0] = t % 1000 == 0 ? 0x12 : 0x22;
        flv.AddTag(9, t, body);
    }
    std::string path = m_server.File("blocks.flv");
    ASSERT_TRUE(flv.Save(path));
    uint64_t blocks = (std::filesystem::file_size(path) + NW::NWBlockReader::kBlockBytes - 1) /
                      NW::NWBlockReader::kBlockBytes;
    ASSERT_GT(blocks, 1u);
    ASSERT_LE(blocks, NW::NWBlockReader::kCachedBlocks);
    NW::NWBlockReader::Counters before = NW::NWBlockReader::GetCounters();
    std::vector<std::unique_ptr<PlayClient>> players;
    for (int i = 0; i < 20; ++i) {
        players.push_back(std::make_unique<PlayClient>());
        ASSERT_NO_FATAL_FAILURE(Begin(*players.back()));
        players.back()->Play("blocks");
    }
    for (auto& player : players) ASSERT_EQ(player->VideoFrom(kLastVideo), long(kLastVideo));
    NW::NWBlockReader::Counters after = NW::NWBlockReader::GetCounters();
    EXPECT_EQ(after.fileReads - before.fileReads, blocks);
    EXPECT_GE(after.requests - before.requests, 20u * (blocks - 1));
    EXPECT_EQ(OpenDescriptors(path), 1);
}

// A file whose reads fail stops its player (no video comes) while another file plays; once it
// reads again it plays.
TEST_F(PlaybackTest, AFileWhoseReadsFailStopsItsPlayerWhileOthersPlay)
{
    std::string path = m_server.File("faulty.flv");
    ASSERT_TRUE(LongFlv(4000).Save(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    NW::NWAsyncFile::SetReadFault(uint64_t(info.st_dev), uint64_t(info.st_ino), EIO);
    PlayClient failing;
    ASSERT_NO_FATAL_FAILURE(Begin(failing));
    failing.Play("faulty");
    std::vector<std::string> texts = failing.Until("v0", 2000);
    PlayClient other;
    ASSERT_NO_FATAL_FAILURE(Begin(other));
    other.Play("long");
    EXPECT_EQ(other.VideoFrom(0), 0);
    NW::NWAsyncFile::SetReadFault(0, 0, 0);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "NetStream.Play.Start"), texts.end());
    // The start's empty audio message and the codec headers come from the index, not the reads.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t[0] == 'v'; }), 0);
    PlayClient again;
    ASSERT_NO_FATAL_FAILURE(Begin(again));
    again.Play("faulty");
    EXPECT_EQ(again.VideoFrom(0), 0);
}

} // namespace
