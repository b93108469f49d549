#pragma once
// The figures the window's statistics display shows, gathered from a running encoding graph:
// per output the multiplexer's times, bit rates, frame rates and drops, the frame-rate
// controllers' rate and drops, and the video encoder's drops.
#include "engine/EncodingStatistics.h"
#include "media/framework/CaptureSettings.h"
#include "platform/dshow/GraphInterfaces.h"

namespace VDCore {

// Fills statistics (the caller holds its lock): 0, or E_FAIL without a graph or when an
// output's multiplexer is missing.
HRESULT CollectEncodingStatistics(IFilterGraph* graph, const CaptureSettings& config, EncodingStatistics& statistics);

}  // namespace VDCore
