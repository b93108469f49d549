// Recorded playback with outside peers: the index of files ffmpeg makes agrees with ffprobe,
// ffmpeg and rtmpdump get the source's packets, rtmpdump's range and ffmpeg's seek begin at
// the keyframe the index chooses, and a stream ffmpeg records plays back by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "support/CommandClient.h"
#include "FLVIndex.h"
#include "LiveStreams.h"
#include "MediaFileLocks.h"
#include "MediaFolderServer.h"
#include "PeerTools.h"

namespace {

using namespace RTMPTest;
using namespace RTMP;
using namespace AMFUtils;
using RawRtmp::Client;
using RawRtmp::Message;
using namespace std::chrono_literals;

// One line of ffprobe's packet list. Times are in milliseconds, the time base of FLV. The
// defaulted comparison covers type, time, size and key flag, so equal lists mean the same packets
// in the same order.
struct Packet {
    std::string type;
    long pts = 0;
    long size = 0;
    bool key = false;
    bool operator==(const Packet&) const = default;
};

// GoogleTest finds this by the type's namespace and uses it in failure messages, for example
// "video@40:1234K" for a key frame.
void PrintTo(const Packet& p, std::ostream* out) { *out << p.type << "@" << p.pts << ":" << p.size << (p.key ? "K" : ""); }

std::vector<Packet> Packets(const std::string& path)
{
    // Prints one line for each packet, such as "video,40,1234,K__", without section names.
    std::istringstream lines(RunCapture("ffprobe -v error -show_entries packet=codec_type,pts,size,flags -of csv=p=0 '" +
                                        path + "'"));
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(lines, line)) {
        Packet packet;
        char type[16] = {}, flags[8] = {};
        // The widths 15 and 7 leave room for the terminating zero in both buffers. A line that
        // does not give all four fields, as when the time is "N/A", is left out.
        if (std::sscanf(line.c_str(), "%15[^,],%ld,%ld,%7s", type, &packet.pts, &packet.size, flags) == 4) {
            packet.type = type;
            packet.key = flags[0] == 'K';
            packets.push_back(packet);
        }
    }
    return packets;
}

// True only for exit status 0. The "timeout" command used by callers reports 124 when it had to
// stop the program, so a client that hangs counts as failed.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// ffmpeg's test sources into an FLV file.
bool Make(const std::string& path, const std::string& options)
{
    return Shell("ffmpeg -nostdin -v error -y " + options + " -f flv '" + path + "'");
}

// At 25 frames a second, -g 50 puts a key frame every 2 s, and the scene-change threshold of 0
// keeps extra ones out. The 20 s give 500 video frames and, at 1024 samples each, about 861 audio
// packets.
const char* kClip = "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                    "-t 20 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 "
                    "-c:a aac -b:a 64k";

class PlaybackPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test, so each has a fresh clip. A fatal failure here, such as a missing
        // program, keeps the test body from running.
        ASSERT_EQ(MissingPrograms({"ffmpeg", "ffprobe", "rtmpdump"}), "");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(Make(m_server.File("clip.flv"), kClip));
    }
    // The record the index chooses for a time, as ffprobe would list it.
    long ChosenKeyframe(int64_t time)
    {
        FLVUtils::FLVIndex index;
        std::string media = m_server.File("clip.flv");
        std::string idx = m_server.File("chosen.idx");
        // Removes the index left by an earlier call, so each answer comes from a new build. It has
        // its own name, which keeps it apart from an index made beside the clip. A failed build or
        // search gives -1.
        unlink(idx.c_str());
        if (index.BuildIndex(media.c_str(), idx.c_str(), true) != 0) return -1;
        uint32_t record = 0;
        if (index.FindKeyframe(time, record) != 0) return -1;
        return long(index.Record(record)->m_timestamp);
    }

    MediaFolderServer m_server;
};

TEST_F(PlaybackPeerTest, IndexAgreesWithFfprobeOnSizesAndCodecs)
{
    struct Case {
        const char* name;
        std::string options;
        int videoCodec;  // 0: no video
    };
    // H.264 codes whole 16-pixel blocks, so 1920x1080 is stored as 1920x1088 and 642x362 as
    // 656x368. The index has to apply the cropping to agree with ffprobe. High profile adds fields
    // ahead of the size in the sequence parameters, and the remaining cases cover other codecs and
    // a file without video.
    const Case cases[] = {
        {"hd", "-f lavfi -i testsrc=size=1920x1080:rate=25 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 7},
        {"odd", "-f lavfi -i testsrc=size=642x362:rate=25 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 7},
        {"high", "-f lavfi -i testsrc=size=352x288:rate=25 -t 1 -c:v libx264 -profile:v high -pix_fmt yuv420p", 7},
        {"flv1", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v flv1", 2},
        {"screen", "-f lavfi -i testsrc=size=160x120:rate=5 -t 1 -c:v flashsv", 3},
        {"audio", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a aac", 0},
    };
    for (const Case& c : cases) {
        std::string path = m_server.File(std::string(c.name) + ".flv");
        ASSERT_TRUE(Make(path, c.options)) << c.name;
        FLVUtils::FLVIndex index;
        ASSERT_EQ(index.BuildIndex(path.c_str(), (path + ".idx").c_str(), true), 0) << c.name;
        // For a file with video this is one line such as "642,362" with its line end, hence the
        // newline in the comparison below; without a video stream nothing is printed.
        std::string probed = RunCapture("ffprobe -v error -select_streams v -show_entries stream=width,height "
                                        "-of csv=p=0 '" + path + "'");
        const FLVUtils::FLVIndexHeader& header = index.Header();
        if (c.videoCodec == 0) {
            EXPECT_EQ(probed, "") << c.name;
            EXPECT_EQ(header.hasVideo, 0) << c.name;
            EXPECT_EQ(header.audioCodec, 10) << c.name;
            continue;
        }
        EXPECT_EQ(probed, std::to_string(header.width) + "," + std::to_string(header.height) + "\n") << c.name;
        EXPECT_EQ(header.videoCodec, c.videoCodec) << c.name;
        EXPECT_GT(header.keyframes, 0u) << c.name;
    }
}

TEST_F(PlaybackPeerTest, FfmpegAndRtmpdumpPlayTheSourcePacketsWithMetadataFirst)
{
    std::string url = m_server.Url("clip");
    // Each command stops just before its output path, which the thread adds in quotes. Inside this
    // test the name hides the Client brought in from RawRtmp.
    struct Client {
        std::string out;
        std::string command;
    };
    std::vector<Client> clients = {
        // No start: no live stream of the name, so the recording plays.
        {m_server.File("plain.flv"), "ffmpeg -nostdin -v error -i '" + url + "' -c copy -y "},
        {m_server.File("recorded.flv"),
         "ffmpeg -nostdin -v error -rtmp_live recorded -i '" + url + "' -c copy -y "},
        {m_server.File("dump.flv"), "rtmpdump -q -r '" + url + "' -o "},
    };
    // No read time-out: each client must end on its own when the file has been played. The
    // process time-out only turns a client that never ends into a failure.
    std::vector<std::thread> running;
    // Elements of char can be written by different threads at the same time. A vector<bool> packs
    // its flags into shared words, and the same writes would be a data race.
    std::vector<char> ended(clients.size(), 0);
    for (size_t i = 0; i < clients.size(); ++i)
        running.emplace_back([&clients, &ended, i] {
            ended[i] = Shell("timeout -k 5 120 " + clients[i].command + "'" + clients[i].out + "'");
        });
    // The results may be read only after the joins. Until then the threads also refer to clients
    // and ended, which must stay alive and keep their size.
    for (std::thread& thread : running) thread.join();
    for (size_t i = 0; i < clients.size(); ++i) EXPECT_TRUE(ended[i]) << clients[i].command;

    std::vector<Packet> source = Packets(m_server.File("clip.flv"));
    // Makes sure the comparisons have something to compare: an empty source would equal the empty
    // list of a failed client.
    ASSERT_GT(source.size(), 900u);
    for (const Client& client : clients) {
        EXPECT_EQ(Packets(client.out), source) << client.command;
        // Read as raw tags because ffprobe's packet list does not show the metadata tag.
        std::vector<FlvTag> tags;
        ASSERT_TRUE(ReadFlvTags(client.out, tags)) << client.out;
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags[0].type, 18u) << client.out;
        EXPECT_NE(std::string(tags[0].body.begin(), tags[0].body.end()).find("onMetaData"), std::string::npos);
    }
}

TEST_F(PlaybackPeerTest, RtmpdumpRangeAndFfmpegSeekBeginAtTheChosenKeyframe)
{
    std::string range = m_server.File("range.flv");
    std::string seek = m_server.File("seek.flv");
    std::thread dump([&] {
        // The options -A and -B give the range in seconds, here from 10 to 15.
        Shell("timeout -k 5 60 rtmpdump -q -m 3 -A 10 -B 15 -r '" + m_server.Url("clip") + "' -o '" + range + "'");
    });
    std::thread ffmpeg([&] {
        // With its own times kept, ffmpeg ends the output at 12 s (a duration would count from 0).
        Shell("timeout -k 5 60 ffmpeg -nostdin -v error -ss 8 -copyts -i '" + m_server.Url("clip") +
              "' -c copy -to 12 -y '" + seek + "'");
    });
    dump.join();
    ffmpeg.join();

    // rtmpdump writes the times it receives after its start time; the stream's own times are
    // the file's, so its output runs from the start time plus the chosen keyframe's time.
    std::vector<Packet> ranged = Packets(range);
    // Audio may come ahead of the first video packet, so the key frame is searched for by type.
    auto firstVideo = std::find_if(ranged.begin(), ranged.end(), [](const Packet& p) { return p.type == "video"; });
    ASSERT_NE(firstVideo, ranged.end());
    EXPECT_TRUE(firstVideo->key);
    // The 10000 is the start of the range in milliseconds: a key frame chosen at 10000 appears in
    // rtmpdump's output at 20000.
    EXPECT_EQ(firstVideo->pts - 10000, ChosenKeyframe(10000));
    // The play ends with the keyframe chosen for 15 s.
    EXPECT_EQ(ranged.back().pts - 10000, ChosenKeyframe(15000));

    std::vector<Packet> sought = Packets(seek);
    auto video = std::find_if(sought.begin(), sought.end(), [](const Packet& p) { return p.type == "video"; });
    ASSERT_NE(video, sought.end());
    EXPECT_TRUE(video->key);
    EXPECT_EQ(video->pts, ChosenKeyframe(8000));
    // The video goes on from there in the source's order.
    std::vector<Packet> source = Packets(m_server.File("clip.flv"));
    // Matches the whole packet, size included, so the walk begins at that very frame of the
    // source.
    auto from = std::find(source.begin(), source.end(), *video);
    ASSERT_NE(from, source.end());
    // Walks both lists over their video packets, passing over audio in each, and so catches a
    // skipped, repeated or changed frame after the seek.
    for (auto it = video; it != sought.end() && from != source.end(); ++it) {
        if (it->type != "video") continue;
        while (from != source.end() && from->type != "video") ++from;
        ASSERT_NE(from, source.end());
        EXPECT_EQ(*it, *from);
        ++from;
    }
}

TEST_F(PlaybackPeerTest, AStreamRecordedThroughTheLivePathPlaysBackByName)
{
    std::string clip = m_server.File("short.flv");
    ASSERT_TRUE(Make(clip, "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 4 -c:v libx264 "
                           "-preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac"));
    {
        ChildProcess publisher;
        // The option -re sends the clip at its natural speed, so its 4 s leave time to try a play
        // while the recording is still under way.
        ASSERT_TRUE(publisher.Start({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", clip, "-c", "copy", "-f", "flv",
                                     m_server.Url("rec?mode=1", "live")}));
        // Waits up to 5 s, in 500 steps of 10 ms, until the stream is registered or its file
        // appears.
        for (int i = 0; i < 500 && !RTMP::LiveStreamExists("rec.flv") &&
                        access(m_server.File("Apps/live/streams/rec.flv").c_str(), F_OK) != 0;
             ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(500ms);
        // Being recorded, it does not play.
        EXPECT_FALSE(Shell("timeout -k 5 20 ffmpeg -nostdin -v error -rtmp_live recorded -i '" +
                         m_server.Url("rec") + "' -c copy -y '" + m_server.File("early.flv") + "'"));
        publisher.Finish(15000);
    }
    std::string recorded = m_server.File("Apps/live/streams/rec.flv");
    // The publisher's exit does not mean the file is finished. Waiting for the recording lock to
    // go, for up to 5 s, keeps the packet list below from being read off a partial file.
    for (int i = 0; i < 500 && FLVUtils::MediaFileLocks::IsRecording(recorded); ++i) std::this_thread::sleep_for(10ms);
    std::vector<Packet> source = Packets(recorded);
    ASSERT_GT(source.size(), 100u);

    {
        // Being played, it cannot be recorded over: a player that stays connected holds it.
        CommandClient holder;
        ASSERT_TRUE(holder.Open(m_server.Port()));
        ASSERT_EQ(holder.ConnectCode("vod"), "NetConnection.Connect.Success");
        holder.Play(holder.CreateStream(), "rec");
        // The play takes effect on the server some time after the request, so the lock is polled
        // for up to 20 s before the publish is tried.
        for (int i = 0; i < 2000 && !FLVUtils::MediaFileLocks::IsPlaying(recorded); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(FLVUtils::MediaFileLocks::IsPlaying(recorded));
        CommandClient client;
        ASSERT_TRUE(client.Open(m_server.Port()));
        ASSERT_EQ(client.ConnectCode("live"), "NetConnection.Connect.Success");
        // The holder plays through "vod" and this client publishes through "live", so the refusal
        // shows that the lock belongs to the file and not to one application. Both clients go away
        // at the end of the block, before the last playback.
        EXPECT_EQ(client.Publish(client.CreateStream(), "rec", "append"), "NetStream.Publish.BadName");
    }
    std::string played = m_server.File("played.flv");
    // With -copyts the recording's own times are kept, which the comparison needs because packets
    // are compared by time as well.
    EXPECT_TRUE(Shell("timeout -k 5 120 ffmpeg -nostdin -v error -i '" + m_server.Url("rec") + "' -c copy -copyts -y '" +
                      played + "'"))
        << "ffmpeg did not end on its own";
    EXPECT_EQ(Packets(played), source);
}

} // namespace
