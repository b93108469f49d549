#pragma once
// The base of the system filters (Infinite Pin Tee, renderers): the filter with its state, clock,
// graph membership and pin list, and the pins. Pins share the filter's reference count and live
// as long as the filter; a pin taken off the list stays valid for holders of a reference.
//
// State and connections are guarded by the filter lock. Streaming calls (Receive and the stream
// notifications) read the state without it and take it only briefly.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComObjectBase.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/SampleInterfaces.h"

class SystemPin;

class SystemFilter : public ComObjectBase, public IBaseFilter {
 public:
  LV_DELEGATING_UNKNOWN

  HRESULT GetClassID(CLSID* classId) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT QueryVendorInfo(LPWSTR* vendorInfo) override;

  std::recursive_mutex& Lock() { return lock_; }
  FILTER_STATE CurrentState() const { return state_.load(); }
  // The graph this filter is in (no reference held), or null.
  IFilterGraph* Graph() const { return graph_; }
  // Sends an event to the graph's IMediaEventSink; nothing without a graph.
  void NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

 protected:
  SystemFilter(IUnknown* outer, REFCLSID clsid);
  ~SystemFilter() override;
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Adds a pin at the end of the list (the filter owns it) and returns it.
  template <class Pin, class... Args>
  Pin* AddPin(Args&&... args) {
    auto pin = std::make_unique<Pin>(*this, std::forward<Args>(args)...);
    Pin* raw = pin.get();
    std::lock_guard<std::recursive_mutex> lock(lock_);
    owned_.push_back(std::move(pin));
    pins_.push_back(raw);
    ++version_;
    return raw;
  }
  // Takes a pin off the list; it stays alive with the filter.
  void RetirePin(SystemPin* pin);
  // The listed pins, under the filter lock.
  const std::vector<SystemPin*>& ListedPins() const { return pins_; }

  // Called under the filter lock after the state changed.
  virtual void OnStateChanged(FILTER_STATE previous) { (void)previous; }

 private:
  HRESULT ChangeState(FILTER_STATE state);

  std::recursive_mutex lock_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  ComPtr<IReferenceClock> clock_;
  IFilterGraph* graph_ = nullptr;
  std::u16string name_;
  const CLSID clsid_;
  std::vector<std::unique_ptr<SystemPin>> owned_;
  std::vector<SystemPin*> pins_;
  std::atomic<LONG> version_{0};
};

// The IPin part both directions share: connection state, checks and queries.
class SystemPin : public IPin {
 public:
  SystemPin(SystemFilter& filter, std::u16string name, PIN_DIRECTION direction);
  virtual ~SystemPin();
  SystemPin(const SystemPin&) = delete;
  SystemPin& operator=(const SystemPin&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return filter_.GetOwner()->AddRef(); }
  ULONG Release() override { return filter_.GetOwner()->Release(); }

  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT QueryId(LPWSTR* id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;

  const std::u16string& Name() const { return name_; }
  bool IsConnected() const { return peer_.get() != nullptr; }
  // The peer, under the filter lock.
  ComPtr<IPin> Peer() const { return peer_; }
  const AM_MEDIA_TYPE& MediaType() const { return type_; }

 protected:
  // S_OK when the pin takes this type.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
  // The types the pin proposes, in order (none by default).
  virtual std::vector<const AM_MEDIA_TYPE*> ProposedTypes() { return {}; }
  // Hooks around a connection, under the filter lock.
  virtual HRESULT CompleteConnect(IPin* peer) { (void)peer; return S_OK; }
  virtual void BreakConnect() {}

  // Checks shared by Connect and ReceiveConnection.
  HRESULT CheckConnectable(IPin* other, PIN_DIRECTION otherDirection);
  void SetConnection(IPin* peer, const AM_MEDIA_TYPE& type);
  void ClearConnection();

  SystemFilter& filter_;

 private:
  const std::u16string name_;
  const PIN_DIRECTION direction_;
  ComPtr<IPin> peer_;
  AM_MEDIA_TYPE type_{};
};

// An input pin that receives samples on IMemInputPin. It offers no allocator of its own, so the
// upstream pin brings one.
class SystemInputPin : public SystemPin, public IMemInputPin {
 public:
  SystemInputPin(SystemFilter& filter, std::u16string name);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return SystemPin::AddRef(); }
  ULONG Release() override { return SystemPin::Release(); }

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  HRESULT ReceiveCanBlock() override;

  // The allocator the upstream pin chose (under the filter lock), or null.
  ComPtr<IMemAllocator> Allocator() const { return allocator_; }
  bool AllocatorReadOnly() const { return readOnly_; }
  // Cleared at Stop and by a flush.
  bool AtEndOfStream() const { return endOfStream_.load(); }
  void ClearEndOfStream() { endOfStream_ = false; }

 protected:
  // The filter's handling of a checked sample, and of the stream notifications.
  virtual HRESULT OnReceive(IMediaSample* sample) = 0;
  virtual HRESULT OnEndOfStream() { return S_OK; }
  virtual HRESULT OnBeginFlush() { return S_OK; }
  virtual HRESULT OnEndFlush() { return S_OK; }
  virtual HRESULT OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    (void)start, (void)stop, (void)rate;
    return S_OK;
  }
  virtual bool CanBlock() { return false; }
  void BreakConnect() override;

 private:
  ComPtr<IMemAllocator> allocator_;
  bool readOnly_ = false;
  std::atomic<bool> flushing_{false};
  std::atomic<bool> endOfStream_{false};
};

// An output pin. Connect proposes the given type, else the pin's own types, then the peer's, and
// lets DecideAllocator agree on the allocator with the peer's IMemInputPin.
class SystemOutputPin : public SystemPin {
 public:
  SystemOutputPin(SystemFilter& filter, std::u16string name);

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // The peer's transport (under the filter lock), or null.
  ComPtr<IMemInputPin> Transport() const { return transport_; }

 protected:
  // Checks before a connection is tried (the tee needs its input first).
  virtual HRESULT CanConnect() { return S_OK; }
  virtual HRESULT DecideAllocator(IMemInputPin* transport) = 0;
  void BreakConnect() override;

 private:
  HRESULT TryType(IPin* receivePin, const AM_MEDIA_TYPE& type);

  ComPtr<IMemInputPin> transport_;
};
