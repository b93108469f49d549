#pragma once
// A minimal filter graph for tests of filters: it holds the filters, connects and disconnects
// pins directly and changes the filters' states from the renderers upstream to the sources
// (the reverse of the order of AddFilter). Not counted: it lives on the test's stack and
// removes its filters when it ends.
#include <atomic>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"

namespace lvtest {

class TestGraph final : public IFilterGraph {
 public:
  TestGraph() = default;
  ~TestGraph();
  TestGraph(const TestGraph&) = delete;
  TestGraph& operator=(const TestGraph&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return static_cast<ULONG>(++m_references); }
  ULONG Release() override { return static_cast<ULONG>(--m_references); }

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  // Stops the filter, disconnects its pins and lets it leave the graph.
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT EnumFilters(IEnumFilters** filters) override;
  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
  HRESULT Reconnect(IPin* pin) override;
  // Disconnects that one pin.
  HRESULT Disconnect(IPin* pin) override;
  HRESULT SetDefaultSyncSource() override;

  // Pin-by-id connection of two filters in the graph.
  HRESULT ConnectPins(IBaseFilter* upstream, LPCWSTR outputId, IBaseFilter* downstream, LPCWSTR inputId,
                      const AM_MEDIA_TYPE* type = nullptr);

  // Stopped -> Paused -> Running and back, as the graph manager does. The first failure is
  // returned; filters already changed stay changed.
  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();

  int DisconnectCalls() const { return m_disconnectCalls; }
  LONG References() const { return m_references; }

 private:
  // Calls the state change on every filter, renderers first.
  template <class Change>
  HRESULT ChangeState(Change change);

  std::vector<ComPtr<IBaseFilter>> m_filters;
  FILTER_STATE m_state = State_Stopped;
  std::atomic<int> m_disconnectCalls{0};
  std::atomic<LONG> m_references{0};
};

}  // namespace lvtest
