#pragma once
// The first step of a running graph's stop: every live capture pin stops at one common time, so
// every chain has delivered what it captured up to the same moment (the audio device its buffer
// cut there) before the graph leaves Running and the encoders drain.
#include "platform/dshow/GraphInterfaces.h"

namespace VDCore {

// Asks every pin of the graph that offers IAMStreamControl to stop at the graph clock's present
// time, then waits until each discards, at most waitMs. Nothing when the graph does not run.
// The number of pins that reached the stop time.
int StopCaptureAtOneTime(IFilterGraph* graph, DWORD waitMs);

}  // namespace VDCore
