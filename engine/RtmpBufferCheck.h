#pragma once
// The watch over the RTMP send buffers of a running session: per server the warning level its
// buffer reached (50, 70, 90 or 100 % of the size or duration limit) and the highest reported,
// a display line for each level above the highest reported, and a reconnect that flushes a full
// buffer (which starts the levels again).
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "media/framework/CaptureSettings.h"
#include "platform/com/HResult.h"
#include "publish/connectionmanager/ConnectionStatistics.h"

namespace VDCore {

// What the server's publishing streams hold: KB (bytes / 1000, truncated) and the longest
// duration in seconds; 0 when the server is not listed or not connected.
int32_t BufferedSize(const publish::StatisticsTable& table, const std::string& url);
double BufferedDuration(const publish::StatisticsTable& table, const std::string& url);

class RtmpBufferCheck {
 public:
  // What the check asks of the session's outputs.
  class Outputs {
   public:
    // 1 when connected.
    virtual int32_t GetServerState(const std::string& url) = 0;
    virtual HRESULT GetBufferedSize(const std::string& url, int* kilobytes) = 0;
    virtual HRESULT GetBufferedDuration(const std::string& url, double* seconds) = 0;
    // Drops what is queued and publishes again; negative when that failed.
    virtual HRESULT ReconnectNow(const std::string& url) = 0;
    virtual void MarkForReconnect(const std::string& url) = 0;
    virtual void DisplayLog(const std::u16string& text) = 0;

   protected:
    ~Outputs() = default;
  };
  struct Levels {
    uint32_t reached = 0;
    uint32_t reported = 0;
  };

  // One look at every server of the list, against the limits (0 switches that one off).
  void Check(const std::list<ServerSettings>& servers, DWORD maxKilobytes, DWORD maxSeconds, Outputs& outputs);
  // Both counters of the server back to 0.
  void Reset(const std::string& url) { m_bufferLevels[url] = {}; }
  // A new session starts with no level reported for any server.
  void Clear() { m_bufferLevels.clear(); }
  const std::map<std::string, Levels>& levels() const { return m_bufferLevels; }

 private:
  std::map<std::string, Levels> m_bufferLevels;
};

}  // namespace VDCore
