// Publishing cost: three streams of about 3.3 Mbit/s each (an ffmpeg-made H.264 and AAC fixture,
// looped at its pace) for a fixed time over one connection of our client, to nginx and to QRZCore,
// beside ffmpeg publishing the same three streams (-re -c copy -f flv) to the same server in the
// same run. Reports CPU seconds per MB sent, the rate reached, and the ratio to ffmpeg.
//   RtmpPublish_bench [seconds (10)]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/INetStream.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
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

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Result {
  double cpu = 0;
  double bytes = 0;
};

// Our client: one connection, three streams, the fixture looped at its pace.
Result publishWithClient(const RtmpServerPeer& server, const FlvFixture& fixture, int seconds) {
  Sink sink;
  INetConnection* connection = nullptr;
  IKTCreateNetConnection(&connection, &sink);
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
  const double before = cpuSeconds(RUSAGE_SELF);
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
  result.cpu = cpuSeconds(RUSAGE_SELF) - before;
  IKTDestroyNetConnection(connection);
  return result;
}

// ffmpeg: one process per stream.
Result publishWithFfmpeg(const RtmpServerPeer& server, const FlvFixture& fixture, const std::string& folder,
                         int seconds) {
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  std::vector<std::unique_ptr<publishtest::PeerProcess>> publishers;
  for (int i = 0; i < kStreams; ++i) {
    publishers.push_back(std::make_unique<publishtest::PeerProcess>());
    publishers.back()->start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i",
                              fixture.path(), "-t", std::to_string(seconds), "-c", "copy", "-f", "flv",
                              "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/ffmpeg" +
                                  std::to_string(i)},
                             folder, folder + "/ffmpeg" + std::to_string(i) + ".log");
  }
  for (auto& p : publishers) p->wait(60000);
  Result result;
  result.cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
  double perLoop = 0;
  for (const FlvTag& tag : fixture.tags())
    if (tag.type != 18) perLoop += double(tag.body.size());
  const double duration = (fixture.tags().back().timestamp + 40) / 1000.0;
  result.bytes = kStreams * perLoop * seconds / duration;
  return result;
}

void report(const char* server, const char* client, const Result& r, int seconds) {
  const double mb = r.bytes / 1e6;
  std::printf("%-8s %-7s cpu=%6.3f s  sent=%7.2f MB  rate=%6.2f Mbit/s  cpu/MB=%7.4f s\n", server, client, r.cpu, mb,
              r.bytes * 8 / 1e6 / seconds, mb > 0 ? r.cpu / mb : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string folder = publishtest::MakeTempFolder("lv_rtmp_bench_");
  FlvFixture fixture;
  if (!fixture.make(folder, 4, 2000)) {
    std::fprintf(stderr, "ffmpeg could not make the fixture\n");
    return 1;
  }
  for (RtmpServerPeer::Kind kind : {RtmpServerPeer::Kind::kNginx, RtmpServerPeer::Kind::kQrzCore}) {
    RtmpServerPeer server(kind);
    if (!server.start()) {
      std::fprintf(stderr, "%s does not start\n", server.name());
      return 1;
    }
    const Result ours = publishWithClient(server, fixture, seconds);
    const Result ffmpeg = publishWithFfmpeg(server, fixture, folder, seconds);
    report(server.name(), "ours", ours, seconds);
    report(server.name(), "ffmpeg", ffmpeg, seconds);
    const double oursPerMb = ours.cpu / (ours.bytes / 1e6), ffmpegPerMb = ffmpeg.cpu / (ffmpeg.bytes / 1e6);
    std::printf("%-8s cpu/MB ours / ffmpeg = %.3f\n", server.name(), ffmpegPerMb > 0 ? oursPerMb / ffmpegPerMb : 0.0);
  }
  publishtest::RemoveFolder(folder);
  return 0;
}
