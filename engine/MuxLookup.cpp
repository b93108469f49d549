/*
 * Turns an output index into a filter name, looks that filter up in the graph and queries its pin
 * for the requested interface, returning at the first step that fails.
 */
#include "engine/MuxLookup.h"

#include <string>

namespace VDCore {

std::u16string GetMuxNameByIndex(int index) {
  if (index == 0) return u"Mux";
  const std::string digits = std::to_string(index);
  return u"Mux" + std::u16string(digits.begin(), digits.end());
}

int OutputCount(const CaptureSettings& config) {
  return config.videoEnabled ? static_cast<int>(config.videoinfo.outputs.size()) : 1;
}

HRESULT FindMuxPinInterface(IFilterGraph* graph, int index, REFIID riid, void** ppv) {
  // Cleared before the search, so a failed filter or pin lookup leaves null.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<IBaseFilter> mux;
  HRESULT hr = graph->FindFilterByName(GetMuxNameByIndex(index).c_str(), &mux.p());
  if (FAILED(hr)) return hr;
  ComPtr<IPin> pin;
  hr = mux->FindPin(u"stream", &pin.p());
  if (FAILED(hr)) return hr;
  return pin->QueryInterface(riid, ppv);
}

}  // namespace VDCore
