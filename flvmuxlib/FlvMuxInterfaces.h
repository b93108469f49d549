/*
 * Declares the contracts by which a host configures, queries and feeds the multiplexer, and binds
 * each to the identifier that QueryInterface compares. Configuration, statistics and metadata are
 * calls into the multiplexer; on the notify sinks control runs the other way, as the hooks in
 * Inpin show for IAllocatorNotifySink. Each interface derives from IUnknown, so lifetime runs
 * through AddRef and Release. The order of the virtual functions is part of the binary contract:
 * reordering them or inserting one breaks callers built against the old layout.
 */
#pragma once
// The multiplexer's configuration, statistics, metadata and notification interfaces.
#include <cstdint>

#include "flvmuxlib/tPacket.h"
#include "media/framework/IEcmaArray.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

namespace RyxFlvSDK {

// The calls return void, so a listener has no way to report a failure back to the caller.
struct IFlvMuxNotifySink : public IUnknown {
  virtual void OnSessionStarted() = 0;
  virtual void OnSessionStopped() = 0;
  virtual void OnStreamInitialized() = 0;
  virtual void OnAudioEncodingStarted() = 0;
  virtual void OnAudioEncodingStopped() = 0;
  virtual void OnVideoEncodingStarted() = 0;
  virtual void OnVideoFrameDropped() = 0;
  virtual void OnVideoEncodingStopped() = 0;
  virtual void OnWriteMetadata(int32_t channel) = 0;

 protected:
  // Protected, so code that holds only the interface cannot delete the object and has to call
  // Release; the other interfaces here end the same way.
  ~IFlvMuxNotifySink() = default;
};

struct IFlvMuxConfig : public IUnknown {
  virtual HRESULT SetVideoQueueMax(double seconds) = 0;
  virtual HRESULT SetAudioQueueMax(double seconds) = 0;
  // A new handler bound to the timecode intake; the caller owns it.
  virtual HRESULT GetTimecodeHandler(RyxFlvMux::TimecodeHandler** handler) = 0;
  virtual HRESULT SetSystemTimeInfo(bool on) = 0;
  virtual HRESULT SetDeviceTimecodeInfo(bool on) = 0;
  virtual HRESULT SetFrameInfoInterval(int64_t interval) = 0;
  // The handler is not owned: the caller keeps it alive while the filter can stream.
  virtual HRESULT SetOutput(int32_t channel, RyxFlvMux::PacketHandler* handler) = 0;
  // The channel is the return value itself, so unlike the other calls of this interface there is
  // no HRESULT to signal a failure.
  virtual int32_t GetChannel() = 0;
  virtual HRESULT SetAbsoluteTime(bool on) = 0;
  // Month comes before year and both are uint32_t, so swapped arguments still compile.
  virtual HRESULT SetReferenceMonth(uint32_t month, uint32_t year) = 0;
  virtual HRESULT CaptureFirstPacketOffset(bool audio) = 0;

 protected:
  ~IFlvMuxConfig() = default;
};

// Each value comes back through the pointer and the HRESULT only tells whether it was obtained.
// The parameter names carry the units: kbps, ms or fps.
struct IFlvMuxStats : public IUnknown {
  virtual HRESULT GetAudioBitrate(int32_t* kbps) = 0;
  virtual HRESULT GetAudioAverageBitrate(int32_t* kbps) = 0;
  virtual HRESULT GetReserved1(int32_t* value) = 0;
  virtual HRESULT GetReserved2(int32_t* value) = 0;
  virtual HRESULT GetAudioTime(int32_t* ms) = 0;
  virtual HRESULT GetVideoBitrate(int32_t* kbps) = 0;
  virtual HRESULT GetVideoAverageBitrate(int32_t* kbps) = 0;
  virtual HRESULT GetVideoFrameRate(double* fps) = 0;
  virtual HRESULT GetVideoAverageFrameRate(double* fps) = 0;
  virtual HRESULT GetDroppedFramesPerSecond(int32_t* count) = 0;
  virtual HRESULT GetDroppedFrames(int32_t* count) = 0;
  virtual HRESULT GetVideoFrames(int32_t* count) = 0;
  virtual HRESULT GetVideoTime(int32_t* ms) = 0;
  virtual HRESULT GetTotalBitrate(int32_t* kbps) = 0;
  virtual HRESULT GetTotalAverageBitrate(int32_t* kbps) = 0;
  // An int32_t of milliseconds can express just under 25 days.
  virtual HRESULT GetStreamTime(int32_t* ms) = 0;

 protected:
  ~IFlvMuxStats() = default;
};

struct IAACConfig : public IUnknown {
  // The length is passed separately because the bytes are binary and may contain zeros.
  virtual HRESULT SetAudioSpecificConfig(const uint8_t* bytes, uint32_t length) = 0;

 protected:
  ~IAACConfig() = default;
};

// No operations: the H.264 decoder configuration arrives in band.
struct IH264Config : public IUnknown {
 protected:
  ~IH264Config() = default;
};

// Filter implements this interface next to IMediaSeeking, which has a GetDuration too. The pointer
// type alone tells the overloads apart: double* for this one, LONGLONG* for the seeking one.
struct IFlvMetaData : public IUnknown {
  virtual HRESULT GetDuration(double* seconds) = 0;
  virtual HRESULT GetWidth(double* width) = 0;
  virtual HRESULT GetHeight(double* height) = 0;
  virtual HRESULT GetFrameRate(double* fps) = 0;
  virtual HRESULT GetReserved1(double* value) = 0;
  virtual HRESULT GetReserved2(double* value) = 0;
  // By COM convention the caller frees the returned string.
  virtual HRESULT GetCreationDate(BSTR* date) = 0;

 protected:
  ~IFlvMetaData() = default;
};

// Inpin forwards its allocator's hooks to the advised sinks with the arguments unchanged, before
// it considers a graph event.
struct IAllocatorNotifySink : public IUnknown {
  virtual void OnNoBuffer() = 0;
  virtual void OnNewMaximum(long maximumInUse, long bufferCount) = 0;
  virtual void OnWaitBegin(long buffersInUse) = 0;
  virtual void OnWaitEnd() = 0;
  virtual void OnGrow(long bufferCount) = 0;

 protected:
  ~IAllocatorNotifySink() = default;
};

}  // namespace RyxFlvSDK

namespace RyxPyrel {

struct IMetadata : public IUnknown {
  virtual HRESULT CreateEcmaArray(IEcmaArray** array) = 0;
  virtual HRESULT SetNumber(const char* key, double value) = 0;
  virtual HRESULT SetBoolean(const char* key, int32_t value) = 0;
  virtual HRESULT SetString(const char* key, const char* text, uint32_t length) = 0;
  // Takes no length, so the text has to be terminated, whereas SetString is told how many bytes to
  // use.
  virtual HRESULT SetStringZ(const char* key, const char* text) = 0;
  virtual HRESULT SetEcmaArray(const char* key, IEcmaArray* array) = 0;
  // The record itself, without a reference.
  virtual IEcmaArray* GetMetadata() = 0;

 protected:
  ~IMetadata() = default;
};

struct ICuePoints : public IUnknown {
  virtual HRESULT AddCuePoint(IEcmaArray* array) = 0;

 protected:
  ~ICuePoints() = default;
};

}  // namespace RyxPyrel

// These bindings are what uuidof<T>() yields, for example in Inpin::QueryInterface. An identifier
// has to stay as it is, since clients ask for the interface by this value.
LV_DECLARE_UUID(RyxFlvSDK::IFlvMuxNotifySink, "{3635F8EB-48F3-44BE-818F-2002AA72B0BE}");
LV_DECLARE_UUID(RyxFlvSDK::IFlvMuxConfig, "{961BB094-94B4-4867-930E-97D219C9107F}");
LV_DECLARE_UUID(RyxFlvSDK::IFlvMuxStats, "{E613D635-DA27-4AE0-AD95-3EF676D4955B}");
LV_DECLARE_UUID(RyxFlvSDK::IAACConfig, "{0E40F686-64CC-4BA6-99E4-01F697F4CF12}");
LV_DECLARE_UUID(RyxFlvSDK::IH264Config, "{7C26F37E-B903-11DC-8314-0800200C9A66}");
LV_DECLARE_UUID(RyxFlvSDK::IFlvMetaData, "{4CDC1BB4-6CC7-4639-B924-3398B152C45F}");
LV_DECLARE_UUID(RyxFlvSDK::IAllocatorNotifySink, "{080BCA35-41FA-459C-9174-6E8FFB82656F}");
LV_DECLARE_UUID(RyxPyrel::IMetadata, "{2D945E57-C91D-457A-95EB-8C7626CEB1C9}");
LV_DECLARE_UUID(RyxPyrel::ICuePoints, "{BFF8172B-CF07-48E1-AD3F-92D518A3C984}");

namespace RyxFlvMux {

inline constexpr CLSID CLSID_FlvMux = GuidFromText("{6B765D4B-0179-469c-865D-32DC835A6DEA}");
inline constexpr CLSID CLSID_FlvMuxFilterPage = GuidFromText("{BDD2EBD2-9333-4954-92BA-F3CF1CEB92FF}");
inline constexpr CLSID CLSID_FlvMuxOutputPage = GuidFromText("{3A9A2925-7B0C-481A-BF12-A29D1460C315}");
// Inpin's constructor passes this identifier and the next one to Pin, so both input pins carry
// them.
inline constexpr CLSID CLSID_FlvMuxInputPage = GuidFromText("{F9D8BA64-F07A-40FE-A9DE-5E4A5F7CC49D}");
inline constexpr CLSID CLSID_FlvMuxInputAllocatorPage = GuidFromText("{821E6343-0445-46e5-988F-6AB9928A441E}");

}  // namespace RyxFlvMux
