/*
 * Posts EC_COMPLETE once all connected inputs have ended; pin notifications and state changes meet
 * in CheckComplete, and completeSent_, guarded by the filter lock, blocks repeats until a Stop or
 * flush.
 */
#include "platform/dshow/SystemRenderer.h"

HRESULT SystemRenderer::Pin::OnEndOfStream() {
  std::lock_guard<std::recursive_mutex> lock(renderer_.Lock());
  renderer_.CheckComplete();
  return S_OK;
}

HRESULT SystemRenderer::Pin::OnBeginFlush() {
  std::lock_guard<std::recursive_mutex> lock(renderer_.Lock());
  renderer_.completeSent_ = false;
  return S_OK;
}

void SystemRenderer::OnStateChanged(FILTER_STATE) {
  if (CurrentState() == State_Stopped) {
    completeSent_ = false;
    for (SystemPin* pin : ListedPins()) static_cast<Pin*>(pin)->ClearEndOfStream();
  } else if (CurrentState() == State_Running) {
    CheckComplete();
  }
}

void SystemRenderer::CheckComplete() {
  if (completeSent_ || CurrentState() != State_Running) return;
  bool any = false;
  for (SystemPin* pin : ListedPins()) {
    auto* input = static_cast<Pin*>(pin);
    // Unconnected inputs get no stream, so they must not hold completion back.
    if (!input->IsConnected()) continue;
    if (!input->AtEndOfStream()) return;
    any = true;
  }
  // Without any connected input there is no end to report.
  if (!any) return;
  completeSent_ = true;
  NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}
