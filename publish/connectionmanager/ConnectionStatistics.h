#pragma once
// Per-server, per-stream sending statistics, as auto-adjust and the window read them.
#include <cstdint>
#include <map>
#include <string>

namespace publish {

struct StreamStatistics {
  int32_t streamState = 1;  // 0 published, 1 not
  double bufferedTime = 0;  // seconds
  int32_t queuedBytes = 0;
  int32_t bufferGrowth = 0;  // percent
  int32_t upstreamRate = 0;  // bytes per second
  int32_t droppedFrames = 0;
};

struct ConnectionStatistics {
  int32_t serverState = 0;  // 0 not connected, 1 connected, 2 reconnecting
  std::map<std::string, StreamStatistics> streams;
};

using StatisticsTable = std::map<std::string, ConnectionStatistics>;

}  // namespace publish
