/*
 * Answers questions about filters and pins through their COM interfaces, turning a null argument
 * or a failed call into an empty result or false.
 */
#include "platform/dshow/PinWalk.h"

ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  PIN_INFO info{};
  if (!pin || FAILED(pin->QueryPinInfo(&info))) return {};
  ComPtr<IBaseFilter> filter;
  filter.Attach(info.pFilter);
  return filter;
}

ComPtr<IPin> PeerOf(IPin* pin) {
  ComPtr<IPin> peer;
  if (pin) pin->ConnectedTo(&peer.p());
  return peer;
}

bool DirectionIs(IPin* pin, PIN_DIRECTION wanted) {
  PIN_DIRECTION direction;
  return pin && SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted;
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> list;
  if (!filter || FAILED(filter->EnumPins(&list.p()))) return pins;
  IPin* pin = nullptr;
  while (list->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    // Next hands over a reference already counted, so Attach takes it without adding another.
    held.Attach(pin);
    pins.push_back(held);
  }
  return pins;
}
