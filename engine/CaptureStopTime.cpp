/*
 * Collects the connected output pins that offer IAMStreamControl, hands them one reading of the
 * graph clock as their common stop time, then polls pin by pin until each discards or a shared
 * deadline passes. The graph must be running on a clock; it is left running for the caller to
 * stop.
 */
#include "engine/CaptureStopTime.h"

#include <chrono>
#include <thread>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/PinWalk.h"

namespace VDCore {

namespace {

std::vector<ComPtr<IAMStreamControl>> StreamControls(IFilterGraph* graph) {
  std::vector<ComPtr<IAMStreamControl>> controls;
  ComPtr<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(&filters.p()))) return controls;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter.p(), nullptr) == S_OK) {
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
      ComPtr<IAMStreamControl> control;
      // A pin without a peer is skipped even if it offers the interface, since it has no stream to
      // stop.
      if (DirectionIs(pin, PINDIR_OUTPUT) && PeerOf(pin) &&
          SUCCEEDED(pin->QueryInterface(IID_IAMStreamControl, control.ppv())))
        controls.push_back(control);
    }
  }
  return controls;
}

// A pin whose GetInfo fails counts as discarding: it costs no waiting and still enters the
// returned count.
bool Discarding(IAMStreamControl* control) {
  AM_STREAM_INFO info{};
  return FAILED(control->GetInfo(&info)) || (info.dwFlags & AM_STREAM_INFO_DISCARDING) != 0;
}

}  // namespace

int StopCaptureAtOneTime(IFilterGraph* graph, DWORD waitMs) {
  ComPtr<IMediaControl> control;
  ComPtr<IMediaFilter> media;
  ComPtr<IReferenceClock> clock;
  OAFilterState state = State_Stopped;
  if (!graph || FAILED(graph->QueryInterface(IID_IMediaControl, control.ppv())) ||
      FAILED(graph->QueryInterface(IID_IMediaFilter, media.ppv())) || FAILED(control->GetState(0, &state)) ||
      state != State_Running || media->GetSyncSource(&clock.p()) != S_OK || !clock)
    return 0;
  const std::vector<ComPtr<IAMStreamControl>> controls = StreamControls(graph);
  REFERENCE_TIME now = 0;
  // The clock is read after the filter walk, so the walk's duration does not make the stop time
  // older.
  if (controls.empty() || FAILED(clock->GetTime(&now))) return 0;
  DWORD cookie = 0;
  for (const ComPtr<IAMStreamControl>& pin : controls) pin->StopAt(&now, FALSE, ++cookie);
  // A device that hangs must not hold the stop: the graph's stop ends it anyway.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int stopped = 0;
  for (const ComPtr<IAMStreamControl>& pin : controls) {
    // The deadline is shared: with waitMs 500, a first pin that takes 450 ms leaves the next one
    // 50 ms.
    while (!Discarding(pin) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (Discarding(pin)) ++stopped;
  }
  return stopped;
}

}  // namespace VDCore
