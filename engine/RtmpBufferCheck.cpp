/*
 * Measures how full each connected server's send buffer is and reacts to it. Check asks the
 * outputs for size and duration, turns both into percentages of their limits, and lets the higher
 * one choose the level. The levels are kept per URL between calls, so a rise can be told from a
 * steady state. A full buffer clears them and triggers a reconnect.
 */
#include "engine/RtmpBufferCheck.h"

#include <algorithm>

#include "engine/TextConversion.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {

constexpr uint32_t kFull = 4;
constexpr int32_t kPercentOfLevel[] = {0, 50, 70, 90, 100};

// The pointer leads into the caller's table, so it must not outlive that entry.
const publish::ConnectionStatistics* ConnectedEntry(const publish::StatisticsTable& table, const std::string& url) {
  const auto found = table.find(url);
  return found == table.end() || found->second.serverState != 1 ? nullptr : &found->second;
}

uint32_t LevelOf(double sizePercent, double durationPercent) {
  const double percent = std::max(sizePercent, durationPercent);
  // Searched from the top so that the highest threshold met wins: 45 % of the size and 92 % of the
  // duration give 92, which is level 3.
  for (uint32_t level = kFull; level > 0; --level)
    if (percent >= kPercentOfLevel[level]) return level;
  return 0;
}

}  // namespace

int32_t BufferedSize(const publish::StatisticsTable& table, const std::string& url) {
  const publish::ConnectionStatistics* entry = ConnectedEntry(table, url);
  if (!entry) return 0;
  int64_t bytes = 0;
  for (const auto& [name, stream] : entry->streams)
    if (stream.streamState == 0) bytes += stream.queuedBytes;
  // Divided once after summing, so two streams of 600 bytes count as 1 KB, not 0.
  return static_cast<int32_t>(bytes / 1000);
}

double BufferedDuration(const publish::StatisticsTable& table, const std::string& url) {
  const publish::ConnectionStatistics* entry = ConnectedEntry(table, url);
  if (!entry) return 0;
  double longest = 0;
  for (const auto& [name, stream] : entry->streams)
    if (stream.streamState == 0) longest = std::max(longest, stream.bufferedTime);
  return longest;
}

void RtmpBufferCheck::Check(const std::list<ServerSettings>& servers, DWORD maxKilobytes, DWORD maxSeconds,
                            Outputs& outputs) {
  for (const ServerSettings& server : servers) {
    const std::string url = ToNarrowString(server.url);
    Levels& levels = m_bufferLevels[url];
    // A server that is not connected loses its history, so its warnings start afresh once it is
    // back.
    if (outputs.GetServerState(url) != 1) {
      levels = {};
      continue;
    }
    int size = 0;
    double duration = 0;
    outputs.GetBufferedSize(url, &size);
    outputs.GetBufferedDuration(url, &duration);
    const double sizePercent = maxKilobytes ? size * 100.0 / maxKilobytes : 0;
    const double durationPercent = maxSeconds ? duration * 100.0 / maxSeconds : 0;
    const uint32_t level = LevelOf(sizePercent, durationPercent);
    const uint32_t previous = levels.reached;
    levels.reached = level;
    // A level is reported once until the buffer was full: a buffer swinging around a threshold
    // would otherwise repeat its warnings every few rounds.
    if (level > previous && level > levels.reported) {
      levels.reported = level;
      const auto maxKB = static_cast<int>(maxKilobytes);
      const auto maxSec = static_cast<int>(maxSeconds);
      const std::u16string message =
          level == kFull
              ? FormatUtf16(u"RTMP buffer exceeded the specified threshold values (Max buffer size %d KB or Max "
                            u"buffer duration %d sec). Flushing the RTMP buffer  and re-publishing the streams.",
                            maxKB, maxSec)
              : FormatUtf16(u"More than %d %% of the specified threshold values (Max buffer size %d KB or Max buffer "
                            u"duration %d sec) of RTMP buffer reached. Current network conditions are unfavorable "
                            u"to publish data at the specified bitrate. RTMP buffer will be flushed and streams will "
                            u"be re-published when the threshold value is reached. ",
                            kPercentOfLevel[level], maxKB, maxSec);
      outputs.DisplayLog(server.role + u" - " + message);
    }
    // The history is cleared before reconnecting, so a refilled buffer warns again from 50 %. If
    // the immediate reconnect fails, the server is marked for a later one.
    if (level == kFull) {
      levels = {};
      if (outputs.ReconnectNow(url) < 0) outputs.MarkForReconnect(url);
    }
  }
}

}  // namespace VDCore
