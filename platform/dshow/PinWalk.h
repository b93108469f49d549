#pragma once
// Small walks over filters and pins, shared by the graph manager, the capture graph builder and
// the graph-building functions.
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"

// The filter that owns a pin, or null.
inline ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  PIN_INFO info{};
  if (!pin || FAILED(pin->QueryPinInfo(&info))) return {};
  ComPtr<IBaseFilter> filter;
  filter.Attach(info.pFilter);
  return filter;
}

// The connected pin, or null.
inline ComPtr<IPin> PeerOf(IPin* pin) {
  ComPtr<IPin> peer;
  if (pin) pin->ConnectedTo(&peer.p());
  return peer;
}

inline bool DirectionIs(IPin* pin, PIN_DIRECTION wanted) {
  PIN_DIRECTION direction;
  return pin && SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted;
}

// The filter's pins in enumeration order, taken at once (none when they cannot be enumerated).
inline std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> list;
  if (!filter || FAILED(filter->EnumPins(&list.p()))) return pins;
  IPin* pin = nullptr;
  while (list->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    held.Attach(pin);
    pins.push_back(held);
  }
  return pins;
}
