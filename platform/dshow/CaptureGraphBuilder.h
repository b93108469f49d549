#pragma once
// The capture graph builder over a filter graph: finds pins by direction, category and type,
// renders a stream from a filter (or pin) to a renderer through an optional intermediate
// filter, and searches interfaces up and down the graph.
//
// A pin's category is what its IKsPropertySet reports for AMPROPERTY_PIN_CATEGORY. A pin that
// reports none (the pins of ordinary filters) matches any category, so a stream can be rendered
// "with the capture category" from a filter that is not itself a capture filter.
#include "platform/com/ComObjectBase.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/GraphInterfaces.h"

class CaptureGraphBuilder final : public ComObjectBase, public ICaptureGraphBuilder2 {
 public:
  explicit CaptureGraphBuilder(IUnknown* outer) : ComObjectBase(outer) {}
  LV_DELEGATING_UNKNOWN

  HRESULT SetFiltergraph(IGraphBuilder* graph) override;
  // Without a graph set, a new filter graph manager is made and kept.
  HRESULT GetFiltergraph(IGraphBuilder** graph) override;
  HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink) override;
  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                        void** ppv) override;
  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* compressor,
                       IBaseFilter* renderer) override;
  HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                        REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) override;
  HRESULT AllocCapFile(LPCOLESTR file, ULONGLONG size) override;
  HRESULT CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                          IAMCopyCaptureFileProgress* callback) override;
  HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                  BOOL unconnected, int index, IPin** pin) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  // Connects `out` to the first free input of `filter` that takes it (intelligent connect).
  HRESULT ConnectToFilter(IPin* out, IBaseFilter* filter);

  ComPtr<IGraphBuilder> graph_;
};
