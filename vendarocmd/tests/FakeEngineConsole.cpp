// Lumivex_console with the scripted engine, for the tests of what the console shows. The file
// named by LV_FAKE_ENGINE_SCRIPT is read as it grows, one command a line, fields separated by tabs:
//   server <url> <state>                 the connection state of a server
//   stream <url> <name> <state>          the state of a stream on a server
//   file <path> <state>                  the state of an archive file
//   publishing <url> <stream> <bytes per second> <buffer seconds> <drops>
//   statistics <variant>                 0 or 1: two streams' figures of two kinds
//   event <category> <name> [<text1> [<text2>]]
// The file named by LV_FAKE_ENGINE_READS gets the count of statistics reads, rewritten as it grows.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/testsupport/FakeVendaroCore.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/ConsoleProgram.h"
#include "vendarodlg/VersionBlock.h"

LV_PROGRAM_VERSION_BLOCK(u"Lumivex Command Line Encoder");

namespace {

EncodingStatistics Figures(int variant) {
  EncodingStatistics statistics;
  statistics.streamCount = 2;
  for (int i = 0; i < 2; ++i) {
    for (StreamStatistics* e : {&statistics.current[i], &statistics.average[i]}) {
      const int k = (e == &statistics.current[i] ? 1 : 2) + variant * 10 + i;
      *e = StreamStatistics{};
      e->videoTime = 3723000 + k * 1000;
      e->videoBitrate = 200 * (i + 1) + k;
      e->controllerFrameRate = 14.5 + k / 10.0;
      e->droppedFrames = k;
      e->muxFrameRate = 14.25 + k / 100.0;
      e->muxDroppedFrames = 2 * k;
      e->audioTime = 3723500 + k * 1000;
      e->audioBitrate = 48 + k;
    }
  }
  return statistics;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

void Carry(FakeVendaroCore& engine, publish::StatisticsTable& publishing, const std::vector<std::string>& f) {
  if (f.size() == 3 && f[0] == "server") {
    engine.SetServerState(f[1], std::atoi(f[2].c_str()));
  } else if (f.size() == 4 && f[0] == "stream") {
    engine.SetStreamState(f[1], f[2], std::atoi(f[3].c_str()));
  } else if (f.size() == 3 && f[0] == "file") {
    engine.SetFileState(Utf8ToUtf16(f[1]), std::atoi(f[2].c_str()));
  } else if (f.size() == 6 && f[0] == "publishing") {
    publish::ConnectionStatistics& server = publishing[f[1]];
    server.serverState = 1;
    publish::StreamStatistics& stream = server.streams[f[2]];
    stream.streamState = 0;
    stream.upstreamRate = std::atoi(f[3].c_str());
    stream.bufferedTime = std::atof(f[4].c_str());
    stream.droppedFrames = std::atoi(f[5].c_str());
    engine.SetConnectionStates(publishing);
  } else if (f.size() == 2 && f[0] == "statistics") {
    engine.SetStatistics(Figures(std::atoi(f[1].c_str())));
  } else if (f.size() >= 3 && f[0] == "event") {
    FakeVendaroCore::Event event{Utf8ToUtf16(f[1]), Utf8ToUtf16(f[2])};
    if (f.size() > 3) event.text1 = Utf8ToUtf16(f[3]);
    if (f.size() > 4) event.text2 = Utf8ToUtf16(f[4]);
    engine.Raise(event);
  }
}

// Carries out the script's lines as they come, and tells how often the statistics were read.
void FollowScript(FakeVendaroCore& engine, const std::atomic<bool>& done) {
  const char* script = std::getenv("LV_FAKE_ENGINE_SCRIPT");
  const char* reads = std::getenv("LV_FAKE_ENGINE_READS");
  publish::StatisticsTable publishing;
  std::size_t carried = 0;
  int told = -1;
  while (!done) {
    if (script != nullptr) {
      std::ifstream in(script);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      for (; carried < lines.size(); ++carried) Carry(engine, publishing, Fields(lines[carried]));
    }
    const int count = engine.StatisticsReads();
    if (reads != nullptr && count != told) {
      const std::string part = std::string(reads) + ".part";
      std::ofstream(part) << count << "\n";
      std::rename(part.c_str(), reads);
      told = count;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  FakeVendaroCore engine;
  engine.SetStatistics(Figures(0));
  std::atomic<bool> done{false};
  std::thread script([&] { FollowScript(engine, done); });
  const int exitCode = RunConsoleProgram(argc, argv, engine.Factory());
  done = true;
  script.join();
  return exitCode;
}
