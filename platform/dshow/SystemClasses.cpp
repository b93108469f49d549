/*
 * Connects class ids to the functions that create the objects, and keeps a separate run-time list
 * of converter classes. RegisterSystemClasses hands the table rows to the class registry, and
 * creation then runs through Create or CreateVideoRenderer. The converter list is shared by the
 * whole process, guarded by its own mutex, and stores ids without creating anything.
 */
#include "platform/dshow/SystemClasses.h"

#include <mutex>
#include <utility>

#include "platform/com/ClassRegistry.h"
#include "platform/com/ComObjectBase.h"
#include "platform/com/FunctionClassFactory.h"
#include "platform/dshow/CaptureGraphBuilder.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/InfTee.h"
#include "platform/dshow/NullRenderer.h"
#include "platform/dshow/SystemClock.h"
#include "platform/dshow/VideoRenderer.h"

namespace {

using CreateFunction = FunctionClassFactory::CreateFunction;

template <class T>
HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateAggregatable<T>(outer, riid, ppv);
}

// The table needs a plain function with the common signature, so the extra constructor argument is
// fixed at compile time.
template <bool mixing>
HRESULT CreateVideoRenderer(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateAggregatable<VideoRenderer>(outer, riid, ppv, mixing);
}

const std::pair<CLSID, CreateFunction> kClasses[] = {
    {CLSID_FilterGraph, Create<FilterGraph>},
    {CLSID_CaptureGraphBuilder2, Create<CaptureGraphBuilder>},
    {CLSID_SystemClock, Create<SystemClock>},
    {CLSID_InfTee, Create<InfTee>},
    {CLSID_NullRenderer, Create<NullRenderer>},
    {CLSID_VideoRenderer, CreateVideoRenderer<false>},
    {CLSID_VideoMixingRenderer, CreateVideoRenderer<true>},
};

struct Converters {
  std::mutex lock;
  std::vector<std::pair<DWORD, CLSID>> entries;
  DWORD nextCookie = 1;
};

// Built on first use, so a registration made from another file's static initialiser finds the list
// ready.
Converters& TheConverters() {
  static Converters converters;
  return converters;
}

}  // namespace

HRESULT RegisterSystemClasses() {
  // The lambda runs once, even when several threads arrive together. A failure is remembered too:
  // later calls return it without trying again, and nothing here takes back the rows already
  // registered.
  static const HRESULT result = [] {
    for (const auto& [clsid, create] : kClasses) {
      const HRESULT hr = RegisterClassFunction(clsid, create);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }();
  return result;
}

DWORD RegisterConverterClass(REFCLSID clsid) {
  Converters& converters = TheConverters();
  std::lock_guard<std::mutex> lock(converters.lock);
  converters.entries.push_back({converters.nextCookie, clsid});
  return converters.nextCookie++;
}

void RevokeConverterClass(DWORD cookie) {
  Converters& converters = TheConverters();
  std::lock_guard<std::mutex> lock(converters.lock);
  std::erase_if(converters.entries, [cookie](const auto& entry) { return entry.first == cookie; });
}

// Returns a copy, so the caller can work through the ids without holding the lock.
std::vector<CLSID> ConverterClasses() {
  Converters& converters = TheConverters();
  std::lock_guard<std::mutex> lock(converters.lock);
  std::vector<CLSID> classes;
  for (const auto& entry : converters.entries) classes.push_back(entry.second);
  return classes;
}
