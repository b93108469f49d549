#pragma once
// The session's FLV multiplexers: one per output, added to the graph as "Mux" (output 0) and
// "Mux" followed by the index, each configured through the interfaces of its pin "stream".
#include <string>

#include "media/framework/CaptureSettings.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"

namespace VDCore {

std::u16string GetMuxNameByIndex(int index);

// The number of outputs: the output list with video, else one audio-only output.
int OutputCount(const CaptureSettings& config);

// The interface of output index's multiplexer pin "stream"; the failing HRESULT otherwise.
HRESULT FindMuxPinInterface(IFilterGraph* graph, int index, REFIID riid, void** ppv);

template <class T>
HRESULT FindMuxPinInterface(IFilterGraph* graph, int index, ComPtr<T>& itf) {
  return FindMuxPinInterface(graph, index, uuidof<T>(), itf.ppv());
}

}  // namespace VDCore
