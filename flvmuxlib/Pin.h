#pragma once
// What the multiplexer's three pins share: the pin identity and connection state of the
// framework's pin, a connection point for the pin's notification sinks, the property pages and
// enumerators that take a snapshot.
#include <exception>
#include <map>
#include <vector>

#include "media/framework/BasePin.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/win32/DebugOutput.h"

namespace RyxFlvMux {

class Filter;

class Pin : public ryxcommon::DS::BasePin, public IConnectionPointContainer, public ISpecifyPropertyPages {
 public:
  // One outgoing interface: advised sinks by cookie (from 1), each holding one reference.
  class CConnectionPoint final : public IConnectionPoint {
   public:
    CConnectionPoint(Pin* pin, REFIID iid) : m_pin(pin), m_iid(iid) {}
    ~CConnectionPoint();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_pin->AddRef(); }
    ULONG Release() override { return m_pin->Release(); }

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    REFIID Iid() const { return m_iid; }

    // Calls `call` on every advised sink in cookie order, with the filter mutex held. An exception
    // from a sink ends this delivery and writes `failure` to the debugger output.
    template <class Sink, class Call>
    void Apply(Call call, const char* failure) {
      for (const ComPtr<IUnknown>& sink : Sinks()) {
        try {
          // The stored pointer is the sink's answer for the interface, a Sink*.
          call(static_cast<Sink*>(sink.get()));
        } catch (...) {
          OutputDebugStringA(failure);
          return;
        }
      }
    }

   private:
    std::vector<ComPtr<IUnknown>> Sinks();

    Pin* const m_pin;
    const IID m_iid;
    std::map<DWORD, ComPtr<IUnknown>> m_sinks;
    DWORD m_lastCookie = 0;
  };

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // Unconnected: VFW_E_NOT_CONNECTED and a zeroed type.
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;

  // IConnectionPointContainer: the pin's one connection point.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  // The framework's connection helpers are not used: each pin checks its own types.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
  void RebuildMediaTypes() override {}

  CConnectionPoint& ConnectionPoint() { return m_point; }

 protected:
  Pin(Filter* filter, LPCWSTR id, PIN_DIRECTION direction, REFIID sinkIid, std::vector<CLSID> pages);

  BasePin* OtherPin() const override { return nullptr; }
  // The filter's state (with its mutex held).
  bool Stopped() const;
  void SetName(const std::u16string& name) { m_name = name; }

  Filter* const m_owner;
  CConnectionPoint m_point;
  const std::vector<CLSID> m_pages;
};

}  // namespace RyxFlvMux
