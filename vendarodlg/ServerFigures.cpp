/*
 * Condenses one server's entry in the statistics table into a single set of figures.
 */
#include "vendarodlg/ServerFigures.h"

#include <algorithm>

ServerFigures ServerFigures::Of(const publish::StatisticsTable& table, const std::string& url) {
  ServerFigures figures;
  const auto server = table.find(url);
  if (server == table.end() || server->second.serverState != 1) return figures;
  figures.valid = true;
  for (const auto& [name, stream] : server->second.streams) {
    if (stream.streamState != 0) continue;
    // Bytes per second to kbit/s (x 8 / 1000): 250000 becomes 2000. Each later publishing stream
    // overwrites this.
    figures.bandwidth = uint32_t(stream.upstreamRate) / 125;
    figures.buffer = std::max(figures.buffer, stream.bufferedTime);
    figures.drops = uint32_t(stream.droppedFrames);
  }
  return figures;
}
