#pragma once
// The base of every pin of our own filters: identity, connection state, the pin's own allocator
// and its offered media types. A pin has no count of its own: AddRef and Release (and those of
// its allocator and of every sample the allocator hands out) go to the owning filter.
//
// Input and output behaviour is in InputPin and OutputPin; a filter's pins derive from those and
// answer CheckMediaType.
#include <atomic>
#include <vector>

#include "media/framework/Allocator.h"
#include "media/framework/MediaType.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"
#include "platform/dshow/SampleInterfaces.h"

namespace ryxcommon::DS {

class BaseFilter;

class BasePin : public IPin, public RyxFlvSDK::Allocator::pin_t {
 public:
  BasePin(const BasePin&) = delete;
  BasePin& operator=(const BasePin&) = delete;

  // IUnknown: IUnknown and IPin; derived pins add theirs.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IPin: the operations every pin shares.
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT QueryId(LPWSTR* id) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  // The other pin of a two-pin filter, with a reference.
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;

  virtual ~BasePin();
  virtual int GetMediaTypeCount();
  // S_FALSE (and *type untouched) for an index outside the offered list.
  virtual HRESULT GetMediaType(int index, MediaType* type);
  // S_OK when the pin accepts the type, else VFW_E_TYPE_NOT_ACCEPTED.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;

  // pin_t: the filter's count and mutex; the hooks do nothing.
  HANDLE GetMutexHandle() override;
  void OnWaitBegin(LONG) override {}
  void OnWaitEnd() override {}
  void OnNoBuffer() override {}
  void OnNewMaximum(LONG, LONG) override {}
  void OnGrow(LONG) override {}

  LPCWSTR Id() const { return m_id; }
  PIN_DIRECTION Direction() const { return m_direction; }
  LONG PinListVersion() const { return m_pinListVersion; }
  void BumpVersion() { ++m_pinListVersion; }
  // The pin follows its filter's family (see BaseFilter::OlderFamily).
  bool OlderFamily() const;

  // Read with the filter mutex held.
  bool IsConnected() const { return m_connected.get() != nullptr; }
  IPin* ConnectedPin() const { return m_connected.get(); }
  const MediaType& ConnectionType() const { return m_mediaType; }
  IMemAllocator* AllocatorInUse() const { return m_allocatorInUse.get(); }
  RyxFlvSDK::Allocator& OwnAllocator() { return m_allocator; }

  // Sets the offered list from the connection state.
  virtual void RebuildMediaTypes() = 0;
  // A format change that came with a sample: it becomes the connection type (filter mutex held).
  void AdoptConnectionType(const AM_MEDIA_TYPE& type);

 protected:
  // id lives as long as the pin; the name is the same text.
  BasePin(BaseFilter* filter, LPCWSTR id, PIN_DIRECTION direction);

  // The other pin of a two-pin filter (null for a filter with one pin).
  virtual BasePin* OtherPin() const = 0;
  // The offered-list rule of the frame-rate controller: an entry used as a pattern matches the
  // type, and the type carries a format block of at least a VIDEOINFOHEADER (88 bytes).
  bool MatchesOfferedType(const AM_MEDIA_TYPE& type) const;

  std::atomic<LONG> m_pinListVersion{1};
  BaseFilter* const m_filter;  // owns the pin
  LPCWSTR const m_id;
  const PIN_DIRECTION m_direction;
  std::u16string m_name;
  ComPtr<IPin> m_connected;
  MediaType m_mediaType;
  ComPtr<IMemAllocator> m_allocatorInUse;
  RyxFlvSDK::Allocator m_allocator{this};
  std::vector<MediaType> m_mediaTypes;
};

}  // namespace ryxcommon::DS
