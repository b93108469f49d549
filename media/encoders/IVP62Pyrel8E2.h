/*
 * Describes two COM interfaces as tables of pure virtual methods, with no code or state of their
 * own. A client obtains either one through QueryInterface by the ids at the end and then calls by
 * position in the table. Settings go one at a time through the first interface or as a single
 * block through the second. In the first, setters come before the getters that read them back, and
 * stream control and statistics close the table.
 */
#pragma once
// The VP6 encoder filter's private interfaces: IVP62Pyrel8E2 (the stream table, the encoder
// settings, the preview stream, on-the-fly changes and statistics; the older IVP62Pyrel8E id is
// answered with the same table) and IVP62Pyrel8Prop (the whole settings block). Methods in table
// order, reserved entries included.
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/win32/Types.h"

namespace ryxds {

// Passed to SetSizes as a packed array of two 32-bit values, 8 bytes an entry, so three streams
// take 24 bytes. Adding or reordering fields breaks existing callers.
struct Vp6StreamSize {
  LONG width;
  LONG height;
};

struct IVP62Pyrel8E2 : public IUnknown {
  // The three IUnknown entries come first, making this the fourth entry and SetStreamCount the
  // fifth. Removing a reserved method would move every later one, and compiled clients would call
  // the wrong function.
  virtual HRESULT Reserved0(LONG first, LONG second) = 0;  // E_INVALIDARG
  virtual HRESULT SetStreamCount(LONG count) = 0;
  virtual HRESULT Reserved1(LONG value) = 0;  // E_NOTIMPL
  virtual HRESULT Reserved2(LONG value) = 0;  // E_NOTIMPL
  virtual HRESULT SetAlpha(LONG alpha) = 0;
  virtual HRESULT SetAlphaBitratePercent(LONG percent) = 0;
  virtual HRESULT SetBitrate(LONG kbps) = 0;
  // The plural forms take an array with its entry count. Keep their names distinct from the single
  // forms: MSVC groups overloaded virtual methods together in the table, which would change the
  // order.
  virtual HRESULT SetBitrates(LONG count, const LONG* kbps) = 0;
  virtual HRESULT SetQuality(LONG quality) = 0;
  virtual HRESULT SetQualities(LONG count, const LONG* qualities) = 0;
  virtual HRESULT SetKeyFrameDataTarget(LONG target) = 0;
  virtual HRESULT SetSizes(LONG count, const Vp6StreamSize* sizes) = 0;
  virtual HRESULT SetAutoKeyFrameEnabled(LONG enabled) = 0;
  virtual HRESULT SetAutoKeyFrameThreshold(LONG threshold) = 0;
  virtual HRESULT SetMinimumDistanceToKeyFrame(LONG distance) = 0;
  virtual HRESULT SetForceKeyFrameEvery(LONG frames) = 0;
  virtual HRESULT SetNoiseSensitivity(LONG sensitivity) = 0;
  virtual HRESULT SetAllowDF(LONG allow) = 0;
  virtual HRESULT SetSpeed(LONG speed) = 0;
  virtual HRESULT SetFixedQ(LONG fixed) = 0;
  virtual HRESULT SetStartingBufferLevel(LONG level) = 0;
  virtual HRESULT SetOptimalBufferLevel(LONG level) = 0;
  virtual HRESULT SetDropFramesWaterMark(LONG mark) = 0;
  virtual HRESULT SetErrorResilientMode(LONG mode) = 0;
  virtual HRESULT SetBestAllowedQ(LONG quality) = 0;
  virtual HRESULT SetUnderShootPct(LONG percent) = 0;
  virtual HRESULT SetMaxAllowedDatarate(LONG rate) = 0;
  virtual HRESULT SetMaximumBufferSize(LONG size) = 0;
  virtual HRESULT SetTwoPassVBREnabled(LONG enabled) = 0;
  virtual HRESULT SetTwoPassVBRBias(LONG bias) = 0;
  virtual HRESULT SetTwoPassVBRMaxSection(LONG section) = 0;
  virtual HRESULT SetTwoPassVBRMinSection(LONG section) = 0;
  virtual HRESULT SetMode(LONG mode) = 0;
  virtual HRESULT SetEndUsage(LONG usage) = 0;
  virtual HRESULT SetSharpness(LONG sharpness) = 0;
  // No length is passed, so the name must end in a zero. Up to 511 characters and that zero fit
  // the 512-byte buffer used by GetFirstPassFile.
  virtual HRESULT SetFirstPassFile(const char* name) = 0;
  virtual HRESULT SetDeleteFirstPassFiles(LONG remove) = 0;
  // The result is one byte, as in GetAlpha and IsStreamSharingEncoder. A caller passing the
  // address of a wider variable must clear it first, or its upper bytes keep their old contents.
  virtual HRESULT GetAlphaCapable(BYTE* capable) = 0;
  virtual HRESULT GetAlpha(BYTE* alpha) = 0;
  virtual HRESULT Reserved3(LONG value) = 0;  // E_NOTIMPL, as the four after it
  virtual HRESULT Reserved4(LONG value) = 0;
  virtual HRESULT Reserved5(LONG value) = 0;
  virtual HRESULT Reserved6(LONG value) = 0;
  virtual HRESULT Reserved7(LONG value) = 0;
  virtual HRESULT GetAlphaBitratePercent(LONG* percent) = 0;
  // Reads one stream per call, unlike GetQualities, which gets no count and so needs a buffer with
  // room for all the streams set.
  virtual HRESULT GetBitrate(LONG stream, LONG* kbps) = 0;
  // Writes one entry per stream.
  virtual HRESULT GetQualities(LONG* qualities) = 0;
  // From here to GetDeleteFirstPassFiles the getters follow the order of their setters, leaving
  // out SetSizes, which has no getter. Each stands 36 entries after its setter, so a new pair
  // cannot be slipped in without moving the rest.
  virtual HRESULT GetKeyFrameDataTarget(LONG* target) = 0;
  virtual HRESULT GetAutoKeyFrameEnabled(LONG* enabled) = 0;
  virtual HRESULT GetAutoKeyFrameThreshold(LONG* threshold) = 0;
  virtual HRESULT GetMinimumDistanceToKeyFrame(LONG* distance) = 0;
  virtual HRESULT GetForceKeyFrameEvery(LONG* frames) = 0;
  virtual HRESULT GetNoiseSensitivity(LONG* sensitivity) = 0;
  virtual HRESULT GetAllowDF(LONG* allow) = 0;
  virtual HRESULT GetSpeed(LONG* speed) = 0;
  virtual HRESULT GetFixedQ(LONG* fixed) = 0;
  virtual HRESULT GetStartingBufferLevel(LONG* level) = 0;
  virtual HRESULT GetOptimalBufferLevel(LONG* level) = 0;
  virtual HRESULT GetDropFramesWaterMark(LONG* mark) = 0;
  virtual HRESULT GetErrorResilientMode(LONG* mode) = 0;
  virtual HRESULT GetBestAllowedQ(LONG* quality) = 0;
  virtual HRESULT GetUnderShootPct(LONG* percent) = 0;
  virtual HRESULT GetMaxAllowedDatarate(LONG* rate) = 0;
  virtual HRESULT GetMaximumBufferSize(LONG* size) = 0;
  virtual HRESULT GetTwoPassVBREnabled(LONG* enabled) = 0;
  virtual HRESULT GetTwoPassVBRBias(LONG* bias) = 0;
  virtual HRESULT GetTwoPassVBRMaxSection(LONG* section) = 0;
  virtual HRESULT GetTwoPassVBRMinSection(LONG* section) = 0;
  virtual HRESULT GetMode(LONG* mode) = 0;
  virtual HRESULT GetEndUsage(LONG* usage) = 0;
  virtual HRESULT GetSharpness(LONG* sharpness) = 0;
  // *buffer is the caller's 512-byte buffer.
  virtual HRESULT GetFirstPassFile(char** buffer) = 0;
  virtual HRESULT GetDeleteFirstPassFiles(LONG* remove) = 0;
  virtual HRESULT Reserved8(LONG value) = 0;  // E_NOTIMPL
  virtual HRESULT Reserved9(LONG value) = 0;  // E_NOTIMPL
  virtual HRESULT SetPreviewStream(LONG stream) = 0;
  virtual HRESULT IsStreamSharingEncoder(LONG stream, BYTE* sharing) = 0;
  // Milliseconds; -1 switches the time-based key frames off.
  virtual HRESULT SetKeyFrameInterval(LONG milliseconds) = 0;
  virtual HRESULT GetKeyFrameInterval(LONG* milliseconds) = 0;
  virtual HRESULT ChangeBitrate(LONG reserved, LONG kbps, BYTE now) = 0;
  virtual HRESULT SetOutgoingFpsPercent(LONG reserved, LONG percent) = 0;
  virtual HRESULT GetIncomingFps(double* fps) = 0;
  virtual HRESULT GetAverageFps(double* fps) = 0;
  virtual HRESULT GetDroppedPerSecond(double* fps) = 0;
  virtual HRESULT GetDroppedTotal(double* total) = 0;

 protected:
  // Protected, so a client cannot delete the object through the interface and must use Release. It
  // is not virtual, because a virtual destructor would add entries to the table.
  ~IVP62Pyrel8E2() = default;
};

// The block passes as plain bytes without a size, so both sides must agree on its length and
// layout. The pointer from GetSettings stays the filter's: copy the bytes to keep them, and do not
// free it.
struct IVP62Pyrel8Prop : public IUnknown {
  // A 4108-byte settings block.
  virtual HRESULT SetSettings(const BYTE* settings) = 0;
  // A snapshot, valid until the next call or the filter's end.
  virtual HRESULT GetSettings(BYTE** settings) = 0;
  virtual HRESULT SetDirty(LONG dirty) = 0;
  virtual HRESULT GetDirty(LONG* dirty) = 0;

 protected:
  ~IVP62Pyrel8Prop() = default;
};

// The older id of the same table.
inline constexpr IID IID_IVP62Pyrel8E = GuidFromText("{347C9A17-E0FC-11DA-97C4-00508DEF94A4}");

}  // namespace ryxds

// An id stands for one exact table. A changed signature or order needs a new id, since clients
// built for this one would still find the interface and call it the old way.
LV_DECLARE_UUID(ryxds::IVP62Pyrel8E2, "{D1A4850C-A15A-491D-9D4D-A2BD42A81643}");
LV_DECLARE_UUID(ryxds::IVP62Pyrel8Prop, "{C2D334EA-05CC-4989-AF4F-4E95F6549533}");
