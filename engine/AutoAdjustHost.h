#pragma once
// The engine's auto-adjust worker: made, configured and started on an encoding graph, ended
// before the graph stops, and started anew when the window changes its settings.
#include <memory>

#include "media/framework/CaptureSettings.h"
#include "publish/autoadjust/CAutoAdjust.h"

namespace VDCore {

// The data of engine command 6, as the window sends it.
struct AutoAdjustCommand {
  BYTE maxBuffer = 0;  // 0 switches auto-adjust off
  BYTE modeFlags = 0;  // bit 0 drop frames, bit 1 degrade quality
  WORD minVideoBitrate = 0;
  BYTE preserve = 0;  // bit 0
};

// Copies the command into the settings' auto-adjust block.
void SetAutoAdjustSettings(CaptureSettings& config, const AutoAdjustCommand& command);

class AutoAdjustHost {
 public:
  // A new worker over the connections, driving the encoder through config and logging to sink.
  void Start(publish::IConnectionConfig* connections, publish::IAutoAdjustConfig* config,
             publish::IAutoAdjustSink* sink, const CaptureSettings& settings);
  // Ends and frees the worker, when one runs.
  void Stop();
  bool Running() const { return m_pAutoAdjust != nullptr; }

 private:
  std::unique_ptr<publish::CAutoAdjust> m_pAutoAdjust;
};

}  // namespace VDCore
