// The outgoing client on its own: a NetPlayer against a scripted source on a loopback socket, and
// against nginx's RTMP module fed by ffmpeg.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "TempFolder.h"

#include "AMFContext.h"
#include "ChildProcess.h"
#include "Handshake.h"
#include "IRPCHandler.h"
#include "MReply.h"
#include "NetPlayer.h"
#include "PacketParser.h"
#include "PPacket.h"
#include "PeerTools.h"
#include "RawRtmpClient.h"

using namespace std::chrono_literals;

namespace {

// A copy of one media packet, so that a test can look at it after OnEvent has returned.
struct Received {
    uint32_t type;
    uint32_t timestamp;
    std::vector<uint8_t> body;
};

// The owner of the player under test: records every event and packet; plays on stream creation
// only when asked to.
class Owner : public RTMP::IRPCHandler {
public:
    explicit Owner(bool playOnCreate) : m_playOnCreate(playOnCreate) {}

    // Stores what the player reports and wakes the waiting test. A media packet is added in the
    // same locked step as its event, so a test that sees the event also finds the packet.
    int OnEvent(uint32_t event, int value, const void* object) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_events.push_back(event);
        if (event == kMedia) {
            // The object is taken for a packet on kMedia alone; for other events the pointer is
            // left untouched.
            const auto* packet = static_cast<const RTMP::PPacket*>(object);
            Received r{packet->m_header.type, packet->m_header.timestamp, {}};
            const NW::NWBuffer& payload = packet->m_payload;
            uint32_t n = 0;
            // The payload may lie in several pieces. DataAt gives the piece at a position and its
            // length in n, the loop moves on by n, and a null pointer ends it. The packet's own
            // read position does not move.
            for (uint32_t at = payload.GetReadPos(); const uint8_t* bytes = payload.DataAt(at, 4096, n); at += n)
                r.body.insert(r.body.end(), bytes, bytes + n);
            m_media.push_back(std::move(r));
        }
        // Play is called with m_mutex held, and std::mutex is not recursive: if Play reported an
        // event on this thread before returning, OnEvent would lock up.
        if (event == kStreamCreated && m_playOnCreate) m_player->Play(m_name, -2, -1);
        m_changed.notify_all();
        // Failed connects are not tried again.
        return event == kConnectResult ? value : 0;
    }
    bool WaitForEvent(uint32_t event, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // The condition is tested before the first sleep, so an event that came earlier counts.
        // Events are not removed, so a second wait for the same one returns at once.
        return m_changed.wait_for(hold, limit, [&] { return Has(event); });
    }
    // The count is the total since the owner was made, not the number of new packets: waiting for
    // the second packet means asking for 2.
    bool WaitForMedia(size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, limit, [&] { return m_media.size() >= count; });
    }
    bool Saw(uint32_t event)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return Has(event);
    }
    std::vector<Received> Media()
    {
        // The list is copied under the lock, so the test can walk through it while packets may
        // still be arriving.
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_media;
    }

    // Set by the test before the player connects, since OnEvent uses it without a check; the owner
    // does not own the player.
    RTMP::NetPlayer* m_player = nullptr;
    std::string m_name = "cam";

private:
    // Takes no lock itself: callers already hold m_mutex, and locking it again would block them.
    bool Has(uint32_t event) const
    {
        for (uint32_t e : m_events)
            if (e == event) return true;
        return false;
    }

    bool m_playOnCreate;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_events;
    std::vector<Received> m_media;
};

// A source the test scripts: it listens, accepts the player and runs the server handshake; the
// test then reads the player's messages and writes the answers.
class ScriptedSource {
public:
    ScriptedSource()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is still 0, so the system picks a free one; getsockname below
        // finds out which.
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Listening begins in the constructor, so a player can connect before the test gets round
        // to calling Accept.
        listen(m_listener, 1);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~ScriptedSource() { close(m_listener); }

    bool Accept()
    {
        pollfd p{m_listener, POLLIN, 0};
        // Waiting here with a limit keeps accept from blocking the test for good when no player
        // comes.
        if (poll(&p, 1, 5000) <= 0) return false;
        m_peer.Adopt(accept(m_listener, nullptr, nullptr));
        RTMP::Handshake handshake;
        NW::NWBuffer buffer;
        uint8_t block[RTMP::Handshake::kBlockSize];
        // Receives exactly n bytes and makes them the buffer's new content, so each handshake step
        // sees its own block and nothing left from the one before.
        auto take = [&](uint32_t n) {
            if (!m_peer.ReceiveBytes(block, n, 5000)) return false;
            buffer.Reset(1);
            buffer.Write(block, n);
            return true;
        };
        // The order is the handshake's: one byte of C0, then the block of C1. ServerMakeS1S2 reads
        // C1 from the buffer and leaves the answer in it.
        if (!take(1) || handshake.ParseC0(buffer) != 0 || !take(sizeof block) ||
            handshake.ServerMakeS1S2(buffer) != 0)
            return false;
        std::vector<uint8_t> reply(buffer.GetReadable());
        buffer.Read(reply.data(), static_cast<uint32_t>(reply.size()));
        // The player's last block is read but not compared with anything. Left in the socket, it
        // would be taken for the start of the first message.
        return m_peer.SendBytes(reply.data(), reply.size()) && take(sizeof block);
    }
    // The next command whose payload holds the name; its transaction id comes back in id.
    bool ReadCommand(const char* name, double& id, int timeoutMs = 5000)
    {
        RawRtmp::Message message;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Short reads of 200 ms keep the deadline in force while nothing arrives. Messages
            // other than the wanted command are dropped, so commands have to be read in the order
            // they are sent.
            if (m_peer.ReadMessage(message, 200) != RawRtmp::Client::kMessage) continue;
            size_t n = std::strlen(name);
            const auto& p = message.payload;
            // An AMF0 command (type 20) starts with the string marker 2, a two-byte length and the
            // name. A number of 9 bytes, marker included, follows. For "connect" that makes at
            // least 3 + 7 + 9 = 19 bytes.
            if (message.type != 20 || p.size() < 3 + n + 9 || p[0] != 2 || p[1] != 0 || p[2] != n ||
                std::memcmp(p.data() + 3, name, n) != 0)
                continue;
            uint8_t bytes[8];
            // The number is stored with its high byte first and is turned round for a
            // little-endian host. For "connect" it lies in bytes 11 to 18, and byte 18 goes to
            // bytes[0].
            for (int i = 0; i < 8; ++i) bytes[i] = p[3 + n + 1 + 7 - i];
            std::memcpy(&id, bytes, sizeof id);
            return true;
        }
        return false;
    }
    void Send(RTMP::MBase& message, uint32_t streamId = 0)
    {
        RTMP::PPacket packet;
        AMFUtils::AMFContext context;
        message.m_streamId = streamId;
        ASSERT_TRUE(RTMP::EncodeMessage(&context, packet, message));
        std::vector<uint8_t> bytes(packet.m_payload.GetReadable());
        packet.m_payload.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Cut into chunks of 128 bytes whatever size was announced. Once a larger size is in
        // force, a message sent this way has to fit into one chunk.
        m_peer.SendChunked(3, packet.m_header.type, streamId, bytes, 0, 128);
    }
    void SendReply(const char* name, double id, const char* code, double number = -1)
    {
        RTMP::MRCall reply(name, 3, id);
        // With a code the reply carries a status; without one it carries the number, which is how
        // a "createStream" is answered with its stream id.
        if (code != nullptr) reply.SetArgumentString("code", code);
        else reply.SetArgumentToNumber(number);
        Send(reply);
    }
    void SendStatus(const char* code, uint32_t streamId)
    {
        RTMP::MRCall status("onStatus", 3, 0);
        status.SetArgumentString("code", code);
        Send(status, streamId);
    }
    void SendVideo(uint32_t streamId, uint32_t timestamp, size_t size, uint32_t chunkSize = 128)
    {
        std::vector<uint8_t> body(size, 0x55);
        // In FLV video data 0x17 marks an H.264 key frame; the rest is filler. The size must be at
        // least 1 for this byte to exist.
        body[0] = 0x17;
        m_peer.SendChunked(6, 9, streamId, body, timestamp, chunkSize);
    }

    uint16_t m_port = 0;
    RawRtmp::Client m_peer;

private:
    int m_listener = -1;
};

std::string UrlOf(uint16_t port) { return "rtmp://127.0.0.1:" + std::to_string(port) + "/live"; }

// The player connects to the source, which has read its "connect" (with that transaction id).
void ConnectToSource(ScriptedSource& source, Owner& owner, RTMP::NetPlayer& player, double& id)
{
    // The owner needs its player before Connect, as events can come from then on.
    owner.m_player = &player;
    ASSERT_EQ(player.Init(&owner), 0);
    // Connect must return before the handshake is done: the source answers it in Accept, on this
    // same thread, one line later.
    ASSERT_EQ(player.Connect(UrlOf(source.m_port)), 1);
    ASSERT_TRUE(source.Accept());
    ASSERT_TRUE(source.ReadCommand("connect", id));
}

TEST(NetPlayer, RefusedConnectIsEventTwoAndNoStreamIsAskedFor)
{
    ScriptedSource source;
    // This owner would play as soon as a stream existed, so a wrongly created stream would not go
    // unnoticed.
    Owner owner(true);
    RTMP::NetPlayer player;
    owner.m_player = &player;
    ASSERT_EQ(player.Init(&owner), 0);
    ASSERT_EQ(player.Connect(UrlOf(source.m_port)), 1);
    EXPECT_EQ(player.Connect(UrlOf(source.m_port)), 0) << "only the first call connects";
    ASSERT_TRUE(source.Accept());
    double id = 0;
    ASSERT_TRUE(source.ReadCommand("connect", id));
    EXPECT_EQ(id, 1);
    source.SendReply("_error", id, "NetConnection.Connect.Failed");
    EXPECT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kConnectRefused, 5s));
    // Here the timeout is the good outcome: for 700 ms after the refusal the player asks for no
    // stream.
    EXPECT_FALSE(source.ReadCommand("createStream", id, 700));
    // The refusal and the end of the connection are separate events. The second comes when the
    // source closes.
    source.m_peer.Close();
    EXPECT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kConnectionClosed, 5s));
}

// A player whose "connect" the source has read.
class ConnectedNetPlayer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ConnectToSource(source, owner, player, id)); }

    // Members are destroyed in reverse order, so the player goes first, while the owner it reports
    // to and the source still exist.
    ScriptedSource source;
    Owner owner{false};
    RTMP::NetPlayer player;
    double id = 0;
};

TEST_F(ConnectedNetPlayer, MediaBeforePlayIsDroppedAndChunkSizesUpToTheMessageLimitApply)
{
    // A chunk size of 0 changes nothing: the 128-byte chunks that follow still parse.
    source.m_peer.SetChunkSize(0);
    source.SendReply("_result", id, "NetConnection.Connect.Success");
    ASSERT_TRUE(source.ReadCommand("createStream", id));
    EXPECT_EQ(id, 1) << "the table was empty again after the connect's answer";
    EXPECT_EQ(player.Play("cam", -2, -1), 0) << "no stream yet";
    // The 1 is the stream id, which the video and status messages below have to carry.
    source.SendReply("_result", id, nullptr, 1);
    ASSERT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kStreamCreated, 5s));
    source.SendVideo(1, 40, 300);
    // Gives the player time to receive the early packet while it is not yet playing. Without the
    // pause the packet might be read after Play and no longer be dropped.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(player.Play("cam", -2, -1), 1);
    ASSERT_TRUE(source.ReadCommand("play", id));
    EXPECT_EQ(id, 0);
    source.SendStatus("NetStream.Play.Start", 1);
    source.SendVideo(1, 80, 300);
    ASSERT_TRUE(owner.WaitForMedia(1, 5s));
    std::vector<Received> media = owner.Media();
    ASSERT_EQ(media.size(), 1u) << "the packet before play is dropped";
    EXPECT_EQ(media[0].timestamp, 80u);
    // 300 bytes travel as chunks of 128, 128 and 44, so the full length shows that the chunks were
    // put together correctly.
    EXPECT_EQ(media[0].body.size(), 300u);
    // Above 65535 too: a message in one chunk of that size arrives whole.
    source.m_peer.SetChunkSize(70000);
    // The chunk size passed here must match the one just announced; 69000 bytes then fit into a
    // single chunk.
    source.SendVideo(1, 120, 69000, 70000);
    ASSERT_TRUE(owner.WaitForMedia(2, 5s));
    EXPECT_EQ(owner.Media()[1].body.size(), 69000u);
    EXPECT_TRUE(owner.Saw(RTMP::IRPCHandler::kPlayStarted));
    EXPECT_EQ(player.GetState(), RTMP::NetPlayer::kPlaying);
    source.SendStatus("NetStream.Play.Stop", 1);
    EXPECT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kPlayStopped, 5s));
    player.Close();
    EXPECT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kConnectionClosed, 5s));
}

TEST_F(ConnectedNetPlayer, ChunkSizePastTheMessageLimitClosesTheConnection)
{
    // One byte more than the largest message is the smallest size that must be refused; the
    // connect reply sent after it cannot keep the connection open.
    source.m_peer.SetChunkSize(RTMP::PacketParser::kDefaultMaxMessageSize + 1);
    source.SendReply("_result", id, "NetConnection.Connect.Success");
    EXPECT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kConnectionClosed, 5s));
    player.Close();
}

TEST(NetPlayer, PlaysALiveStreamOfNginxAsFfprobeSeesIt)
{
    // A missing program fails the test and is named in the message; the test is not skipped.
    ASSERT_EQ(RTMPTest::MissingPrograms({"nginx", "ffmpeg", "ffprobe", "/usr/lib/nginx/modules/ngx_rtmp_module.so"}),
              "");
    NW::test::TempFolder folder;
    std::string clip = folder.Path() + "/clip.flv";
    ASSERT_TRUE(RTMPTest::MakeClip(clip, 8, true, true));
    uint16_t port = RawRtmp::FreePort();
    std::filesystem::create_directories(folder.Path() + "/logs");
    // Without a daemon or a master process, nginx stays the very child that was started, so ending
    // that child ends the server. The temporary stream closes the file at the end of the
    // statement, before nginx reads it.
    std::ofstream(folder.Path() + "/nginx.conf")
        << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\ndaemon off;\nmaster_process off;\n"
        << "error_log " << folder.Path() << "/logs/error.log;\npid " << folder.Path() << "/nginx.pid;\n"
        << "events { worker_connections 64; }\nrtmp { server { listen 127.0.0.1:" << port
        << "; application live { live on; } } }\n";
    RTMPTest::ChildProcess nginx;
    ASSERT_TRUE(nginx.Start({"nginx", "-p", folder.Path(), "-c", folder.Path() + "/nginx.conf"}));
    // Tries for about 5 seconds, 100 times 50 ms, until nginx accepts connections. ffmpeg is
    // started once and would fail against a port not yet open.
    for (int i = 0; i < 100; ++i) {
        RawRtmp::Client probe;
        if (probe.Connect(port)) break;
        std::this_thread::sleep_for(50ms);
    }
    RTMPTest::ChildProcess publisher;
    // "-re" sends the clip at its natural speed, so the stream is still running when the player
    // joins. "-c copy" leaves the codecs as they are, so what ffprobe says about the clip holds
    // for the stream.
    ASSERT_TRUE(publisher.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", clip, "-c", "copy", "-f",
                                 "flv", UrlOf(port) + "/cam"}));
    std::this_thread::sleep_for(1500ms);

    Owner owner(true);
    RTMP::NetPlayer player;
    owner.m_player = &player;
    ASSERT_EQ(player.Init(&owner), 0);
    ASSERT_EQ(player.Connect(UrlOf(port)), 1);
    ASSERT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kPlayStarted, 10s));
    // Audio, video and metadata packets count together here, so the number of video frames is
    // checked separately below.
    ASSERT_TRUE(owner.WaitForMedia(150, 15s));
    player.Close();
    ASSERT_TRUE(owner.WaitForEvent(RTMP::IRPCHandler::kConnectionClosed, 5s));

    std::string probed = RTMPTest::RunCapture("ffprobe -v error -select_streams v:0 -show_entries "
                                              "stream=codec_name,width,height,r_frame_rate -of csv=p=0 " + clip);
    std::string audio = RTMPTest::RunCapture("ffprobe -v error -select_streams a:0 -show_entries "
                                             "stream=codec_name -of csv=p=0 " + clip);
    ASSERT_EQ(probed.rfind("h264,", 0), 0u) << probed;
    ASSERT_EQ(audio.rfind("aac", 0), 0u) << audio;
    int fpsNum = 0, fpsDen = 1;
    // The frame rate is a fraction after the last comma: "25/1" gives 25 and 1.
    std::sscanf(probed.c_str() + probed.rfind(',') + 1, "%d/%d", &fpsNum, &fpsDen);
    std::vector<Received> media = owner.Media();
    bool videoConfig = false, audioConfig = false, metadata = false;
    std::vector<uint32_t> frameTimes;
    for (const Received& m : media) {
        ASSERT_FALSE(m.body.empty());
        if (m.type == 9) {
            EXPECT_EQ(m.body[0] & 0x0f, 7) << "H.264 as ffprobe says";
            // In H.264 video a second byte of 0 marks the decoder configuration. It is not a
            // picture, so its time stays out of the frame times.
            if (m.body.size() > 1 && m.body[1] == 0) videoConfig = true;
            else frameTimes.push_back(m.timestamp);
        } else if (m.type == 8) {
            // In audio data the codec is in the high four bits, while video keeps it in the low
            // four.
            EXPECT_EQ(m.body[0] >> 4, 10) << "AAC as ffprobe says";
            if (m.body.size() > 1 && m.body[1] == 0) audioConfig = true;
        } else if (m.type == 18) {
            std::string text(m.body.begin(), m.body.end());
            metadata = metadata || text.find("onMetaData") != std::string::npos;
        }
    }
    EXPECT_TRUE(videoConfig);
    EXPECT_TRUE(audioConfig);
    EXPECT_TRUE(metadata);
    // Also guards the lines below: front and back need a list that is not empty, and one frame
    // alone would give no span.
    ASSERT_GE(frameTimes.size(), 20u);
    // Frame times follow ffprobe's frame rate.
    double span = frameTimes.back() - frameTimes.front();
    // Frames are one more than the gaps between them. At 25/1, 51 frames should span 50 * 1000 /
    // 25 = 2000 ms, and the check then allows 2000 * 0.05 + 80 = 180 ms either way.
    double expected = (frameTimes.size() - 1) * 1000.0 * fpsDen / fpsNum;
    EXPECT_NEAR(span, expected, expected * 0.05 + 80);
    // The publisher is ended before the server it is sending to.
    publisher.Finish(0);
    nginx.Finish(0);
}

} // namespace
