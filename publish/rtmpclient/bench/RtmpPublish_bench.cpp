// Publishing cost: three streams of about 3.3 Mbit/s each (an ffmpeg-made H.264 and AAC fixture,
// looped at its pace) for a fixed time over one connection of our client, to nginx and to QRZCore
// over TCP, and to nginx through the RTMPT bridge, plain and with TLS; beside ffmpeg publishing
// the same three streams (-re -c copy -f flv) the same way in the same run. Reports CPU seconds
// per MB sent, the rate reached, and the ratio to ffmpeg. The bridge runs as a process of its own
// (this program again), so that its work counts for neither client.
//   RtmpPublish_bench [seconds (10)]
//   RtmpPublish_bench --bridge <RTMP port> <port file> [<certificate> <key>]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/INetStream.h"
#include "publish/testsupport/FlvFixture.h"
#include "platform/http/testsupport/TestCertificate.h"
#include "platform/testsupport/CpuSeconds.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/RtmptBridge.h"
#include "publish/testsupport/WaitUntil.h"

using namespace rtmpclient;
using publishtest::FlvFixture;
using publishtest::FlvTag;
using publishtest::RtmpServerPeer;

namespace {

constexpr int kStreams = 3;

class Sink : public INetConnectionSink, public INetStreamSink {
 public:
  void OnStatus(const char*, const char*, const char*, const char*, const char*) override {}
  void OnCall(const char*, const uint8_t*, uint32_t, IRetValue*) override {}
  void OnStatus(const char*, const char*, const char*, const char*) override {}
  void OnData(const char*, const uint8_t*, uint32_t) override {}
  void OnMedia(uint32_t, uint8_t, const uint8_t*, uint32_t) override {}
};

struct Result {
  double cpu = 0;
  double bytes = 0;
  bool failed = false;  // ffmpeg ended with an error: its figures mean nothing
};

// Our client: one connection to the application's URL, three streams, the fixture looped at its pace.
Result publishWithClient(const std::string& url, const FlvFixture& fixture, int seconds) {
  Sink sink;
  INetConnection* connection = nullptr;
  IKTCreateNetConnection(&connection, &sink);
  const double before = lvbench::CpuSeconds(RUSAGE_SELF);
  connection->connect(url.c_str(), nullptr, 0);
  publishtest::WaitUntil([connection] { return connection->isConnected(); });
  std::vector<INetStream*> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(connection->createStream(&sink));
    streams.back()->publish(("ours" + std::to_string(i)).c_str(), "live");
  }
  const uint32_t duration = fixture.tags().back().timestamp + 40;
  const auto start = std::chrono::steady_clock::now();
  Result result;
  for (uint32_t loop = 0;; ++loop) {
    for (const FlvTag& tag : fixture.tags()) {
      if (tag.type == 18) continue;
      const uint32_t time = loop * duration + tag.timestamp;
      if (time >= uint32_t(seconds) * 1000) goto done;
      std::this_thread::sleep_until(start + std::chrono::milliseconds(time));
      for (INetStream* stream : streams) {
        stream->writeMedia(time, tag.type, tag.body.data(), uint32_t(tag.body.size()));
        result.bytes += double(tag.body.size());
      }
    }
  }
done:
  for (INetStream* stream : streams)
    publishtest::WaitUntil([stream] { return stream->getQueuedCount() == 0; }, 30000);
  result.cpu = lvbench::CpuSeconds(RUSAGE_SELF) - before;
  IKTDestroyNetConnection(connection);
  return result;
}

// ffmpeg: one process per stream, to the application's URL.
Result publishWithFfmpeg(const std::string& url, const FlvFixture& fixture, const std::string& folder, int seconds) {
  const double before = lvbench::CpuSeconds(RUSAGE_CHILDREN);
  std::vector<std::unique_ptr<publishtest::PeerProcess>> publishers;
  for (int i = 0; i < kStreams; ++i) {
    publishers.push_back(std::make_unique<publishtest::PeerProcess>());
    publishers.back()->start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i",
                              fixture.path(), "-t", std::to_string(seconds), "-c", "copy", "-f", "flv",
                              url + "/ffmpeg" + std::to_string(i)},
                             folder, folder + "/ffmpeg" + std::to_string(i) + ".log");
  }
  Result result;
  for (auto& p : publishers) result.failed = p->wait(60000) != 0 || result.failed;
  result.cpu = lvbench::CpuSeconds(RUSAGE_CHILDREN) - before;
  double perLoop = 0;
  for (const FlvTag& tag : fixture.tags())
    if (tag.type != 18) perLoop += double(tag.body.size());
  const double duration = (fixture.tags().back().timestamp + 40) / 1000.0;
  result.bytes = kStreams * perLoop * seconds / duration;
  return result;
}

void report(const std::string& road, const char* client, const Result& r, int seconds) {
  const double mb = r.bytes / 1e6;
  std::printf("%-14s %-7s cpu=%6.3f s  sent=%7.2f MB  rate=%6.2f Mbit/s  cpu/MB=%7.4f s\n", road.c_str(), client, r.cpu,
              mb, r.bytes * 8 / 1e6 / seconds, mb > 0 ? r.cpu / mb : 0.0);
}

// The bridge process: serves until it is stopped.
int runBridge(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string certificate = argc > 5 ? argv[4] : "", key = argc > 5 ? argv[5] : "";
  publishtest::RtmptBridge bridge(std::atoi(argv[2]), certificate, key);
  const std::string portFile = argv[3];
  std::ofstream(portFile + ".part") << bridge.port();
  std::filesystem::rename(portFile + ".part", portFile);
  for (;;) pause();
}

// A bridge process in front of the RTMP port; its port, or -1.
int startBridge(publishtest::PeerProcess& process, int rtmpPort, const std::string& folder,
                const httptest::TestCertificate* certificate) {
  const std::string portFile = folder + "/bridge" + std::to_string(certificate ? 1 : 0) + ".port";
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe").string(), "--bridge",
                                   std::to_string(rtmpPort), portFile};
  if (certificate) argv.insert(argv.end(), {certificate->certificateFile(), certificate->keyFile()});
  if (!process.start(argv, folder, portFile + ".log")) return -1;
  if (!publishtest::WaitUntil([&] { return std::filesystem::exists(portFile); })) return -1;
  int port = -1;
  std::ifstream(portFile) >> port;
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bridge") return runBridge(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string folder = publishtest::MakeTempFolder("lv_rtmp_bench_");
  FlvFixture fixture;
  if (!fixture.make(folder, 4, 2000)) {
    std::fprintf(stderr, "ffmpeg could not make the fixture\n");
    return 1;
  }
  httptest::TestCertificate certificate("127.0.0.1");
  httptest::TrustedCertificate trust(certificate.certificateFile());
  // Our client's scheme and ffmpeg's for the same road.
  struct Road {
    RtmpServerPeer::Kind server;
    const char* ours;
    const char* ffmpeg;
    bool bridge, tls;
  };
  const Road roads[] = {
      {RtmpServerPeer::Kind::kNginx, "rtmp", "rtmp", false, false},
      {RtmpServerPeer::Kind::kQrzCore, "rtmp", "rtmp", false, false},
      {RtmpServerPeer::Kind::kNginx, "rtmpt", "rtmpt", true, false},
      {RtmpServerPeer::Kind::kNginx, "rtmps", "rtmpts", true, true},
  };
  for (const Road& road : roads) {
    RtmpServerPeer server(road.server);
    if (!server.start()) {
      std::fprintf(stderr, "%s does not start\n", server.name());
      return 1;
    }
    publishtest::PeerProcess bridge;
    const int port = road.bridge ? startBridge(bridge, server.port(), folder, road.tls ? &certificate : nullptr)
                                 : server.port();
    if (port <= 0) {
      std::fprintf(stderr, "the bridge does not start\n");
      return 1;
    }
    const std::string address = "://127.0.0.1:" + std::to_string(port) + "/live";
    const std::string label = std::string(server.name()) + "/" + road.ours;
    const Result ours = publishWithClient(road.ours + address, fixture, seconds);
    const Result ffmpeg = publishWithFfmpeg(road.ffmpeg + address, fixture, folder, seconds);
    report(label, "ours", ours, seconds);
    report(label, "ffmpeg", ffmpeg, seconds);
    if (ffmpeg.failed) {
      std::fprintf(stderr, "%s: ffmpeg failed (its logs are in %s)\n", label.c_str(), folder.c_str());
      return 1;
    }
    const double oursPerMb = ours.cpu / (ours.bytes / 1e6), ffmpegPerMb = ffmpeg.cpu / (ffmpeg.bytes / 1e6);
    std::printf("%-14s cpu/MB ours / ffmpeg = %.3f\n", label.c_str(), ffmpegPerMb > 0 ? oursPerMb / ffmpegPerMb : 0.0);
  }
  publishtest::RemoveFolder(folder);
  return 0;
}
