#pragma once
// Small walks over filters and pins that the graph manager and the capture graph builder share.
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"

// The filter that owns a pin, or null.
ComPtr<IBaseFilter> OwnerOf(IPin* pin);
// The connected pin, or null.
ComPtr<IPin> PeerOf(IPin* pin);
bool DirectionIs(IPin* pin, PIN_DIRECTION wanted);
// The filter's pins in enumeration order (none when they cannot be enumerated).
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
