#pragma once
// One server's publishing figures as the status blocks and the usage reports give them: over the
// streams that publish, the last one's bandwidth and drops and the largest buffer.
#include <cstdint>
#include <string>

#include "publish/connectionmanager/ConnectionStatistics.h"

struct ServerFigures {
  // Zero figures for a server that is missing or whose figures are not valid.
  static ServerFigures Of(const publish::StatisticsTable& table, const std::string& url);

  bool valid = false;
  uint32_t bandwidth = 0;  // kbit/s
  double buffer = 0;       // seconds
  uint32_t drops = 0;
};
