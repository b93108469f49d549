#pragma once
// The common part of the system renderers: input pins that take samples only while the graph
// runs or is paused, and EC_COMPLETE to the graph once the stream has ended while running (an
// end reached while paused is reported at the next Run; Stop and flushes forget it).
#include "platform/dshow/SystemFilter.h"

class SystemRenderer : public SystemFilter {
 protected:
  class Pin : public SystemInputPin {
   public:
    Pin(SystemFilter& filter, SystemRenderer& renderer, std::u16string name, DWORD stream)
        : SystemInputPin(filter, std::move(name)), renderer_(renderer), stream_(stream) {}

   protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override { return renderer_.CheckType(type); }
    HRESULT OnReceive(IMediaSample* sample) override { return renderer_.Render(*this, stream_, sample); }
    HRESULT OnEndOfStream() override;
    HRESULT OnBeginFlush() override;
    HRESULT CompleteConnect(IPin*) override { return renderer_.OnConnected(*this); }

   private:
    SystemRenderer& renderer_;
    const DWORD stream_;
  };

  SystemRenderer(IUnknown* outer, REFCLSID clsid) : SystemFilter(outer, clsid) {}

  virtual HRESULT CheckType(const AM_MEDIA_TYPE& type) = 0;
  virtual HRESULT Render(Pin& pin, DWORD stream, IMediaSample* sample) = 0;
  virtual HRESULT OnConnected(Pin& pin) { (void)pin; return S_OK; }
  void OnStateChanged(FILTER_STATE previous) override;

 private:
  // Sends EC_COMPLETE when every input has ended and the graph runs; once per run.
  void CheckComplete();

  bool completeSent_ = false;
};
