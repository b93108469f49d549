// The connection manager against QRZCore and nginx with its RTMP module as primary and backup:
// publishing on both while a fixture is fed in real time, the primary stopped and started
// again (reconnected, republished, playable), the backup never interrupted; and the servers'
// own answers (denied publish, a second publisher of a name, no version for DVR).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "publish/connectionmanager/ConnectionManager.h"
#include "publish/connectionmanager/tests/RecordingOwner.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RecordingProbe.h"
#include "publish/testsupport/RtmpServerPeer.h"

namespace publish {
namespace {

using publishtest::FlvFixture;
using publishtest::FlvTag;
using publishtest::RtmpServerPeer;
using Kind = RtmpServerPeer::Kind;

std::string UrlOf(const RtmpServerPeer& server) { return "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live"; }

// The second byte of an H.264 or AAC tag is its packet type, and 0 marks the decoder
// configuration. The test holds for these two codecs, not for FLV tags in general.
bool IsSequenceHeader(const FlvTag& tag) { return tag.body.size() > 1 && tag.body[1] == 0; }
// The upper four bits of a video tag's first byte are the frame type, 1 for a key frame: 0x17
// gives 1, 0x27 gives 2. An H.264 sequence header also carries frame type 1, so it has to be
// excluded separately.
bool IsKeyFrame(const FlvTag& tag) { return tag.type == 9 && (tag.body[0] >> 4) == 1 && !IsSequenceHeader(tag); }

// Stands for the output manager: writes the fixture's media, in real time and over and over,
// to every stream it holds. A stream handed over by a republish starts at a key frame, with the
// sequence headers in front.
class FeedingOwner final : public RecordingOwner {
 public:
  // Keeps a reference, and the feeding thread holds pointers to the fixture's tags, so the fixture
  // must outlive the owner.
  FeedingOwner(const FlvFixture& fixture) : m_fixture(fixture) {}
  ~FeedingOwner() override { stop(); }

  // Taking m_lock waits for a write in progress, so once the targets are erased the feeding thread
  // no longer touches this server's streams, and the manager may stop them. The line is recorded
  // afterwards: a test that has seen "closed:" knows that the feed has let go.
  void OnConnectionClosed(const char* url) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      std::erase_if(m_targets, [&](const Target& t) { return t.url == url; });
    }
    RecordingOwner::OnConnectionClosed(url);
  }
  // Adds the target before recording the line, so a test woken by "published:" finds the stream
  // already registered, unless it was closed again meanwhile.
  void OnStreamPublished(const char* url, const char* name, rtmpclient::INetStream* stream, bool republish) override {
    add(url, name, stream);
    RecordingOwner::OnStreamPublished(url, name, stream, republish);
  }

  // Asks the manager while holding m_lock, which cannot deadlock because the closing and
  // publishing reports arrive without the manager's locks. Checking and adding under one hold also
  // closes the gap between them: a close that follows the check has its report wait for m_lock and
  // then erase the new target.
  void add(const std::string& url, const std::string& name, rtmpclient::INetStream* stream) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the stream the manager still holds: it may have closed it again meanwhile.
    if (stream && manager->GetNetStream(url, name) == stream) m_targets.push_back({url, stream, false});
  }
  void start() {
    m_thread = std::thread([this] { feed(); });
  }
  // May be called twice, as the test does it and the destructor again; joinable() makes the second
  // call, or one without start(), do nothing.
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

  // Must be set before the first add(), which calls through it.
  ConnectionManager* manager = nullptr;

 private:
  struct Target {
    std::string url;
    rtmpclient::INetStream* stream;
    // False until the sequence headers and a key frame have been written to this stream.
    bool started;
  };

  // Runs on the owner's thread and loops over the fixture until stopped. Targets may come and go
  // between two tags, so a reconnected server joins the running feed without a restart of its
  // clock.
  void feed() {
    std::vector<const FlvTag*> media, headers;
    for (const FlvTag& tag : m_fixture.tags()) {
      // Keeps audio (8) and video (9); script data is not sent.
      if (tag.type != 8 && tag.type != 9) continue;
      (IsSequenceHeader(tag) ? headers : media).push_back(&tag);
    }
    // The last timestamp plus 40 ms keeps time rising across rounds: with a last tag at 3960 a
    // round is 4000 long, and the tag at 80 goes out in round 2 as 8080.
    const uint32_t length = media.back()->timestamp + 40;
    const auto begin = std::chrono::steady_clock::now();
    for (uint32_t round = 0; !m_stop; ++round) {
      for (const FlvTag* tag : media) {
        if (m_stop) return;
        const uint32_t timestamp = round * length + tag->timestamp;
        // Sleeps until a point counted from the common start, so delays in writing do not add up.
        // The lock is taken after the sleep, which leaves the manager's reports room to get in.
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(timestamp));
        std::lock_guard<std::mutex> guard(m_lock);
        for (Target& target : m_targets) {
          if (!target.started) {
            // Skips audio too while waiting, for this target alone; the others still get the tag.
            if (!IsKeyFrame(*tag)) continue;
            // The headers take the key frame's timestamp instead of their own, so that a stream
            // joined late does not start with a jump in time.
            for (const FlvTag* header : headers)
              target.stream->writeMedia(timestamp, header->type, header->body.data(), uint32_t(header->body.size()));
            target.started = true;
          }
          target.stream->writeMedia(timestamp, tag->type, tag->body.data(), uint32_t(tag->body.size()));
        }
      }
    }
  }

  const FlvFixture& m_fixture;
  std::mutex m_lock;
  std::vector<Target> m_targets;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The first of the pair is the server used as primary, the second the backup.
class PrimaryAndBackupTest : public testing::TestWithParam<std::pair<Kind, Kind>> {
 protected:
  void SetUp() override {
    folder = publishtest::MakeTempFolder("lv_manager_peer_");
    ASSERT_TRUE(fixture.make(folder, 4, 300));
    primary = std::make_unique<RtmpServerPeer>(GetParam().first);
    backup = std::make_unique<RtmpServerPeer>(GetParam().second);
    ASSERT_TRUE(primary->start()) << primary->name();
    ASSERT_TRUE(backup->start()) << backup->name();
  }
  void TearDown() override { publishtest::RemoveFolder(folder); }

  std::string folder;
  FlvFixture fixture;
  std::unique_ptr<RtmpServerPeer> primary, backup;
};

// Realtime: gaps in the backup's recording in media time of a feed paced by the clock; run few at a time.
TEST_P(PrimaryAndBackupTest, APrimaryStartedAgainIsReconnectedWhileTheBackupGoesOn) {
  FeedingOwner owner(fixture);
  ConnectionManager manager(&owner);
  owner.manager = &manager;
  const std::string primaryUrl = UrlOf(*primary), backupUrl = UrlOf(*backup);
  // The primary plays live; the backup records.
  const std::string primaryName = "show", backupName = backup->recordingPublishName("show");
  manager.SetServers({{primaryUrl, "Primary", "", {}}, {backupUrl, "Backup", "", {}}});
  manager.SetStreams(primaryUrl, {primaryName}, {{25, 400}});
  manager.SetStreams(backupUrl, {backupName}, {{25, 400}});
  // Ten passes one second apart: the primary has to be back before they are used up.
  manager.SetReconnectPolicy({0, 1, 10, 1});  // {access-module flag, limited, attempts, interval}

  ASSERT_TRUE(manager.ConnectServers());
  ASSERT_TRUE(manager.PublishStreams(primaryUrl));
  ASSERT_TRUE(manager.PublishStreams(backupUrl));
  EXPECT_EQ(manager.GetServerState(primaryUrl), 1);
  EXPECT_EQ(manager.GetServerState(backupUrl), 1);
  ASSERT_EQ(manager.GetStreamState(primaryUrl, primaryName), 0);
  ASSERT_EQ(manager.GetStreamState(backupUrl, backupName), 0);
  // The first streams are registered by hand, before the feed starts; the republished one comes in
  // through OnStreamPublished.
  owner.add(primaryUrl, primaryName, manager.GetNetStream(primaryUrl, primaryName));
  owner.add(backupUrl, backupName, manager.GetNetStream(backupUrl, backupName));
  owner.start();
  std::this_thread::sleep_for(std::chrono::seconds(2));

  primary->stop();
  ASSERT_TRUE(owner.waitFor("closed:" + primaryUrl));
  // Waited for rather than read once, since the manager's worker thread moves the server to state
  // 2 (reconnecting).
  EXPECT_TRUE(publishtest::WaitUntil([&] { return manager.GetServerState(primaryUrl) == 2; }));
  EXPECT_EQ(manager.GetStreamState(primaryUrl, primaryName), 1);
  // The manager keeps the configured URL with its port, so a server on another port would not be
  // found again.
  ASSERT_TRUE(primary->start()) << "on the same port";
  ASSERT_TRUE(owner.waitFor("published:" + primaryUrl + ":" + primaryName + ":stream:true", 1, 20000));
  EXPECT_EQ(owner.linesWith("log:Primary - Reconnected").size(), 1u);
  EXPECT_TRUE(owner.linesWith("log:Primary - Stop reconnecting").empty());
  EXPECT_EQ(manager.GetServerState(primaryUrl), 1);
  EXPECT_EQ(manager.GetStreamState(primaryUrl, primaryName), 0);

  // Reads the republished stream as a player would; finding both codecs shows that usable headers
  // arrived. Error output is merged in so that it appears in the failure message.
  const std::string streams = publishtest::CommandOutput(
      "timeout 20 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + primaryUrl + "/" + primaryName +
      "' 2>&1");
  EXPECT_NE(streams.find("h264"), std::string::npos) << streams;
  EXPECT_NE(streams.find("aac"), std::string::npos) << streams;

  // The feed ends first, so nothing is written while the streams are being closed.
  owner.stop();
  EXPECT_TRUE(owner.linesWith("closed:" + backupUrl).empty()) << "the backup was never closed";
  manager.UnpublishStreams(backupUrl, 2);
  manager.DisconnectServers();

  const std::string recording = backup->recordingPath("show");
  publishtest::WaitUntilWritten(recording);
  // A negative last means that no packet has been seen yet. Times of 1000, 1040 and 1300 give gaps
  // of 40 and 260, and the 260 would fail the limit of 200. Steps backwards never raise the
  // maximum.
  double last = -1, largestGap = 0;
  int videoPackets = 0;
  for (const std::string& line : publishtest::FfprobePackets(recording)) {
    if (line.rfind("video,", 0) != 0) continue;
    const double pts = std::stod(line.substr(6));
    if (last >= 0) largestGap = std::max(largestGap, pts - last);
    last = pts;
    ++videoPackets;
  }
  EXPECT_GT(videoPackets, 100) << "the backup recorded all along";
  EXPECT_LT(largestGap, 200) << "no gap in the backup's recording (ms)";
}

INSTANTIATE_TEST_SUITE_P(Servers, PrimaryAndBackupTest,
                         testing::Values(std::pair{Kind::kQrzCore, Kind::kNginx}, std::pair{Kind::kNginx, Kind::kQrzCore}),
                         [](const auto& info) {
                           return std::string(info.param.first == Kind::kNginx ? "NginxPrimary" : "QrzCorePrimary");
                         });

class ServerAnswerTest : public testing::TestWithParam<Kind> {};

TEST_P(ServerAnswerTest, SecondPublisherRefusedAndNoVersionForDVR) {
  RtmpServerPeer server(GetParam());
  ASSERT_TRUE(server.start()) << server.name();
  const std::string url = UrlOf(server);
  RecordingOwner firstOwner, secondOwner;
  ConnectionManager first(&firstOwner), second(&secondOwner);
  DVRSettings dvr;
  dvr.enabled = true;
  dvr.startNow = dvr.stopNow = true;
  // The order matters: the first manager publishes and holds the name before the second one tries.
  for (ConnectionManager* manager : {&first, &second}) {
    manager->SetServers({{url, "Primary", "", {}}});
    manager->SetStreams(url, {"show"}, {{25, 400}});
    manager->SetDVRSettings(dvr);
    ASSERT_TRUE(manager->ConnectServer(url));
    // True for the refused publisher as well, so the outcome has to be read from the stream state
    // below.
    ASSERT_TRUE(manager->PublishStreams(url));
  }
  EXPECT_EQ(first.GetStreamState(url, "show"), 0);
  EXPECT_EQ(second.GetStreamState(url, "show"), 1) << "the name is taken";

  // No version this client reads: DVR is not offered, once per server and command.
  const std::string noDVR =
      "log:DVR functionality is available from OBQ version 3.5 and above. Requested DVR command will not be issued to "
      "Primary server.";
  EXPECT_EQ(firstOwner.linesWith(noDVR).size(), 1u);
  EXPECT_TRUE(secondOwner.linesWith(noDVR).empty()) << "nothing was published there";
  first.DVRStart();
  EXPECT_EQ(firstOwner.linesWith(noDVR).size(), 2u);
  EXPECT_TRUE(firstOwner.linesWith("log:Requested DVR command").empty());
  // Comparing the whole list shows that there is one such line and that no further text follows
  // "Connected".
  EXPECT_EQ(firstOwner.linesWith("log:Primary - Connected"), std::vector<std::string>{"log:Primary - Connected"});
  first.DisconnectServers();
  second.DisconnectServers();
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerAnswerTest, testing::Values(Kind::kNginx, Kind::kQrzCore),
                         [](const auto& info) { return std::string(info.param == Kind::kNginx ? "Nginx" : "QrzCore"); });

// nginx answers a denied publisher with a publish start and then closes the connection, so the
// failure shows at the next poll.
TEST(DeniedPublishTest, NginxDenyingPublishersLeavesTheStreamUnpublished) {
  RtmpServerPeer server(Kind::kNginx);
  server.setDenyPublish(true);
  ASSERT_TRUE(server.start());
  const std::string url = UrlOf(server);
  RecordingOwner owner;
  ConnectionManager manager(&owner);
  manager.SetServers({{url, "Backup", "", {}}});
  manager.SetStreams(url, {"show"}, {{25, 400}});
  // Being limited with zero attempts disables reconnection, so the server ends in state 0 instead
  // of 2 and the ended report carries true.
  manager.SetReconnectPolicy({0, 1, 0, 0});  // limited to no attempts
  ASSERT_TRUE(manager.ConnectServers());
  EXPECT_TRUE(manager.PublishStreams(url));
  ASSERT_TRUE(owner.waitFor("closed:" + url));
  // The closing and the end of reconnecting are awaited before the states are read, so the checks
  // do not race the worker's poll.
  ASSERT_TRUE(owner.waitFor("ended:" + url + ":true"));
  EXPECT_EQ(manager.GetStreamState(url, "show"), 1);
  EXPECT_EQ(manager.GetNetStream(url, "show"), nullptr);
  EXPECT_EQ(manager.GetServerState(url), 0);
  // The server's own log confirms that the deny rule ended the connection, not some other failure.
  EXPECT_NE(server.log().find("access forbidden"), std::string::npos);
  manager.DisconnectServers();
}

}  // namespace
}  // namespace publish
