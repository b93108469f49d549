// A timecode plug-in for the engine's tests, built once per behaviour (TEST_PLUGIN_MODE: 0 no
// export, 1 declines to make a reader, 2 refuses the device, 3 accepts it). Beside the export it
// offers what the tests read: the calls its readers received, how many readers live, and a way
// to fire the host callback.
#include <atomic>
#include <mutex>
#include <string>

#include "timecode/tidereel/ITimecode.h"

namespace {

std::mutex g_lock;
std::string g_calls;
std::atomic<int> g_readers{0};
TimecodeCallback g_callback = nullptr;

void Note(const std::string& call) {
  std::lock_guard guard(g_lock);
  g_calls += call + ";";
}

class Reader final : public ITimecode {
 public:
  Reader() { ++g_readers; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_ITimecode) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<ITimecode*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    const ULONG count = --m_references;
    if (count == 0) {
      --g_readers;
      delete this;
    }
    return count;
  }
  HRESULT SetDevice(IUnknown*) override {
    Note("SetDevice");
    return TEST_PLUGIN_MODE == 2 ? E_FAIL : S_OK;
  }
  HRESULT GetValue(LONG id, LONG* value) override {
    if (id == kTimecodeVitcLine) *value = 0;
    if (id == kTimecodeBurnIn) *value = TEST_PLUGIN_BURN_IN;
    if (id == kTimecodePosition) *value = 0;
    return S_OK;
  }
  HRESULT SetValue(LONG id, LONG value) override {
    Note("SetValue " + std::to_string(id) + " " + std::to_string(value));
    return S_OK;
  }
  HRESULT AttachToGraph(IGraphBuilder*, IBaseFilter* captureFilter, IBaseFilter** pluginFilter) override {
    Note("AttachToGraph");
    // The device stands in for the plug-in's own filter.
    captureFilter->AddRef();
    *pluginFilter = captureFilter;
    return S_OK;
  }
  HRESULT SetCallback(TimecodeCallback callback) override {
    Note("SetCallback");
    std::lock_guard guard(g_lock);
    g_callback = callback;
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_references{1};
};

}  // namespace

extern "C" {

#if TEST_PLUGIN_MODE != 0
__attribute__((visibility("default"))) HRESULT PrepareTimecodeReaderInstance(const CLSID*, const IID*, void** out) {
  *out = nullptr;
  if (TEST_PLUGIN_MODE == 1) return E_FAIL;
  *out = static_cast<ITimecode*>(new Reader);
  return S_OK;
}
#endif

__attribute__((visibility("default"))) const char* TestPluginCalls() {
  static std::string copy;
  std::lock_guard guard(g_lock);
  copy = g_calls;
  return copy.c_str();
}

__attribute__((visibility("default"))) int TestPluginReaders() { return g_readers; }

__attribute__((visibility("default"))) void TestPluginFire(REFERENCE_TIME start, const char* timecode) {
  TimecodeCallback callback;
  {
    std::lock_guard guard(g_lock);
    callback = g_callback;
  }
  if (callback) callback(&start, timecode);
}

}  // extern "C"
