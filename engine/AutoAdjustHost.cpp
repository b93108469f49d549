/*
 * Copies the auto-adjust command into the capture settings and runs at most one worker, which is
 * configured before it is enabled and disabled before it is freed.
 */
#include "engine/AutoAdjustHost.h"

#include <new>

namespace VDCore {

void SetAutoAdjustSettings(CaptureSettings& config, const AutoAdjustCommand& command) {
  AutoAdjustSettings& block = config.videoinfo.autoAdjust;
  if (command.maxBuffer == 0) {
    // Off: the rest stays for the next time it is switched on.
    block.enabled = false;
    return;
  }
  block.enabled = true;
  block.maxBuffer = command.maxBuffer;
  block.dropFrames = command.modeFlags & 1;
  // Each flag is one bit: modeFlags 2 gives dropFrames 0 and degradeQuality 1, and 3 sets both.
  block.degradeQuality = (command.modeFlags >> 1) & 1;
  block.minVideoBitrate = command.minVideoBitrate;
  block.preserveQuality = command.preserve & 1;
}

void AutoAdjustHost::Start(publish::IConnectionConfig* connections, publish::IAutoAdjustConfig* config,
                           publish::IAutoAdjustSink* sink, const CaptureSettings& settings) {
  Stop();
  m_pAutoAdjust.reset(new (std::nothrow) publish::CAutoAdjust(connections, config, sink));
  // When memory runs out no worker starts, and Running() stays false.
  if (!m_pAutoAdjust) return;
  m_pAutoAdjust->Configure(settings);
  m_pAutoAdjust->Enable();
}

void AutoAdjustHost::Stop() {
  if (!m_pAutoAdjust) return;
  m_pAutoAdjust->Disable();
  m_pAutoAdjust.reset();
}

}  // namespace VDCore
