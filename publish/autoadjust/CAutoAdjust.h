#pragma once
// Watches the send buffers of every published stream and reacts when the upstream cannot keep
// up: lowers the video bit rate (degrade), raises it again in tenths of the gap when the link
// recovers (upgrade), or makes the send queues drop video frames (frame drop). Runs on its own
// worker thread at an interval it adapts (1 to 30 seconds).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/framework/CaptureSettings.h"
#include "media/framework/SyncObject.h"
#include "media/framework/Thread.h"
#include "publish/autoadjust/CAutoAdjustState.h"
#include "publish/autoadjust/IAutoAdjustConfig.h"
#include "publish/output/IConnectionConfig.h"

namespace publish {

// The engine's server URLs and stream names as the output routing keys them.
std::string ToNarrowString(const std::u16string& text);

class CAutoAdjust final : public ryxcommon::OS::Thread {
 public:
  // Interval rules of the state changes: one second, or five for the two video codecs.
  enum IntervalRule { kOneSecond, kFiveSeconds };
  static constexpr DWORD kStopRequest = 1;
  static constexpr double kEmptyBuffer = 0.02f;
  static constexpr DWORD kHoldTime = 60000;
  static constexpr DWORD kStepTime = 10000;
  static constexpr DWORD kLongestInterval = 30000;

  // statistics may be null: nothing is evaluated then.
  CAutoAdjust(IConnectionConfig* statistics, IAutoAdjustConfig* config, IAutoAdjustSink* sink);
  ~CAutoAdjust() override;

  void Configure(CaptureSettings settings);
  void Enable();
  void Disable();

  // One evaluation of every stream (the worker's, at its interval).
  void Evaluate();
  // True: stay; false: go to frame drop.
  bool DegradeStep(int32_t stream);
  // True: stay; false: nothing left to upgrade.
  bool UpgradeStep(int32_t stream);

  // For the states.
  void SetState(CAutoAdjustState& state, IntervalRule rule);
  bool degradeQuality() const { return m_degradeQuality; }
  void FrameDropControl(int32_t stream);
  void StopDropping(int32_t stream);
  void LeaveFrameDrop();

  const CAutoAdjustState* state() const { return m_state; }
  DWORD interval() const { return m_interval; }

 protected:
  DWORD ThreadProc() override;

 private:
  struct StreamRecord {
    std::string name;
    bool valid = false;
    bool dropping = false;
    double bufferedTime = 0;
    int32_t queuedBytes = 0;
    int32_t growth = 0;
    int32_t upstreamRate = 0;
  };
  struct Server {
    bool active = false;
    std::vector<StreamRecord> streams;
  };
  // Over the valid records of one stream index of the active servers.
  struct Aggregate {
    double bufferedTime = 0;
    int32_t queuedKilobits = 0;
    int32_t upstreamKbps = 4294967;
  };

  Aggregate AggregateOf(int32_t stream) const;
  int32_t ConfiguredBitrate(int32_t stream) const;
  int32_t StreamCount() const;
  // SetVideoBitrate and, with preserve frame quality, the frame rate in proportion.
  void SetRate(int32_t stream, int32_t kbps);
  void SendDrop(const std::string& url, StreamRecord& record, bool drop);
  static double Factor(int32_t index) { return index / 10.0; }

  IConnectionConfig* const m_statistics;
  IAutoAdjustConfig* const m_config;
  IAutoAdjustSink* const m_sink;
  CaptureSettings m_settings;
  std::map<std::string, Server> m_servers;
  CAutoAdjustState* m_state = &CStateStart::Instance();
  DWORD m_interval = 1000;
  int32_t m_maxBuffer = 1;
  int32_t m_minVideoBitrate = 50;
  bool m_degradeQuality = false;
  bool m_preserveFrameQuality = false;
  bool m_upgrading = false;
  bool m_probing = false;
  int32_t m_rampBase = 0;
  DWORD m_waited = 0;
  int32_t m_ramp = 0;
  // The evaluation's figures of the stream being handled.
  Aggregate m_current;
  // Private to this object: another encoder's Disable must not wake it.
  ryxcommon::OS::Event m_stop{false};
};

}  // namespace publish
