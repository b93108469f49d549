/*
 * Writes a filter graph as text: its filters, their pins, the connections and, on request, the
 * media type of each connection. DumpGraph walks the filters, DumpFilter the pins, and DumpPin
 * hands a connection's type to DumpMediaType, which can also be called by itself. A query that
 * fails leaves a line in the text and ends only its own part, so the rest of the graph is still
 * described. References and format blocks received from the graph are released here.
 */
#include "vendarodlg/GraphDump.h"

#include <cstdio>
#include <cstring>

#include "media/framework/MediaTypeFunctions.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/GuidNames.h"

namespace {

const std::u16string kRule = std::u16string(52, u'*') + u"\r\n";

std::u16string Ascii(const char* text) { return Utf8ToUtf16(text); }

// Pointers at their full width, as the stream writes them.
std::u16string Address(const void* pointer) {
  char text[32];
  // Padded to 16 digits, so 0x1A2B becomes 0000000000001A2B and addresses can be compared by eye
  // between lines.
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return Ascii(text);
}

// Fields of type WORD are promoted to int by std::to_string, so they print as numbers and not as
// characters.
template <class Number>
std::u16string Decimal(Number value) {
  return Ascii(std::to_string(value).c_str());
}

std::u16string GuidText(REFGUID guid) {
  // A GUID in braces takes 38 characters and a terminator, which fits in 40.
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// The caller must have checked that the format block is long enough for its layout, as the copies
// here don't look at cbFormat. headerOffset is where the bitmap header starts: 48 in
// VIDEOINFOHEADER and 72 in VIDEOINFOHEADER2, which has further fields before it.
void DumpVideoFormat(WideTextStream& stream, const AM_MEDIA_TYPE& type, std::size_t headerOffset) {
  // Rectangles and the frame time lie at the same places in both layouts.
  VIDEOINFOHEADER info{};
  // Copies only the part before the bitmap header, which both layouts share; the header follows
  // separately from its own offset.
  std::memcpy(&info, type.pbFormat, offsetof(VIDEOINFOHEADER, bmiHeader));
  BITMAPINFOHEADER& bitmap = info.bmiHeader;
  std::memcpy(&bitmap, type.pbFormat + headerOffset, sizeof bitmap);
  auto rectangle = [](const char* name, const RECT& r) {
    return Ascii(name) + u" rectangle ( Left " + Decimal(r.left) + u" Top " + Decimal(r.top) + u" Right " +
           Decimal(r.right) + u" Bottom " + Decimal(r.bottom) + u") \r\n";
  };
  char compression[16];
  // Small codes such as BI_RGB print in decimal, here 0. Larger ones are four-character codes and
  // print in hexadecimal: YUY2 gives 32595559.
  std::snprintf(compression, sizeof compression, bitmap.biCompression > 255 ? "%x" : "%u",
                static_cast<unsigned>(bitmap.biCompression));
  // The frame time counts units of 100 ns, so 400000 gives 25 fps. A time of 0 means the rate
  // isn't known and gives 0 instead of a division by zero.
  const double fps = info.AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(info.AvgTimePerFrame) : 0.0;
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", fps);
  stream.Write(rectangle("Source", info.rcSource) + rectangle("Target", info.rcTarget) +
               u"Size of BITMAPINFO structure " + Decimal(bitmap.biSize) + u"\r\n" + Decimal(bitmap.biWidth) +
               u" x " + Decimal(bitmap.biHeight) + u", " + Decimal(bitmap.biBitCount) + u" bpp c:" +
               Ascii(compression) + u"\r\n" + u"Image size " + Decimal(bitmap.biSizeImage) + u"\r\n" + u"Planes " +
               Decimal(bitmap.biPlanes) + u"\r\n" + u"Pels per metre (" + Decimal(bitmap.biXPelsPerMeter) + u", " +
               Decimal(bitmap.biYPelsPerMeter) + u")\r\n" + u"Colours used " + Decimal(bitmap.biClrUsed) + u"\r\n" +
               u"AvgTimePerFrame " + Decimal(info.AvgTimePerFrame) + u", " + Ascii(rate) + u" fps\r\n" + kRule);
}

void DumpWaveFormat(WideTextStream& stream, const AM_MEDIA_TYPE& type) {
  WAVEFORMATEX wave{};
  // A block of 16 bytes ends before cbSize, so only the fields up to there are copied and the rest
  // stays zero. Copying the full 18 bytes would read past its end.
  std::memcpy(&wave, type.pbFormat, type.cbFormat >= sizeof wave ? sizeof wave : offsetof(WAVEFORMATEX, cbSize));
  std::u16string text = u"wFormatTag " + Decimal(wave.wFormatTag) + u"\r\n" + u"nChannels " +
                        Decimal(wave.nChannels) + u"\r\n" + u"nSamplesPerSec " + Decimal(wave.nSamplesPerSec) +
                        u"\r\n" + u"nAvgBytesPerSec " + Decimal(wave.nAvgBytesPerSec) + u"\r\n" + u"nBlockAlign " +
                        Decimal(wave.nBlockAlign) + u"\r\n" + u"wBitsPerSample " + Decimal(wave.wBitsPerSample) +
                        u"\r\n";
  if (type.cbFormat >= sizeof wave) text += u"cbSize " + Decimal(wave.cbSize) + u"\r\n";
  stream.Write(text);
}

void DumpPin(WideTextStream& stream, IPin* pin, bool withMediaTypes) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) {
    stream.Write(u"          Pin [" + Address(pin) + u"]  -- failed QueryPinInfo\r\n");
    return;
  }
  // QueryPinInfo returns the filter with a reference added. It isn't used here, so it is released
  // at once; otherwise the filter would never be freed.
  if (info.pFilter != nullptr) info.pFilter->Release();
  // The texts below add "put", which makes "Input" or "Output".
  const std::u16string direction = info.dir == PINDIR_INPUT ? u"In" : u"Out";
  ComPtr<IPin> other;
  // ConnectedTo fails for a pin without a partner, so this is an ordinary outcome and not reported
  // as an error.
  if (FAILED(pin->ConnectedTo(&other.p())) || !other) {
    stream.Write(u"          Pin [" + Address(pin) + u"]  " + info.achName + u" [ " + direction + u"put] " +
                 u"This pin is not Connected\r\n");
    return;
  }
  stream.Write(u"          Pin [" + Address(pin) + u"] " + info.achName + u" [" + direction +
               u"put] Connected to pin [" + Address(other.get()) + u"] \r\n");
  // Zeroed so that FreeMediaType below has no stray pointer to free if the query fails.
  AM_MEDIA_TYPE type{};
  if (FAILED(pin->ConnectionMediaType(&type))) {
    stream.Write(u"FAILED TO GET TYPE\r\n");
  } else if (withMediaTypes) {
    DumpMediaType(stream, u"", type);
  }
  // The type is fetched even when it isn't printed, and its format block belongs to the caller, so
  // it is freed on each path that gets this far.
  ryxcommon::DS::FreeMediaType(&type);
}

void DumpFilter(WideTextStream& stream, IBaseFilter* filter, bool withMediaTypes) {
  FILTER_INFO info{};
  if (FAILED(filter->QueryFilterInfo(&info))) {
    stream.Write(u"    Filter [" + Address(filter) + u"]  -- failed QueryFilterInfo\r\n");
    return;
  }
  // As with the pin's filter, the graph comes with a reference that has to be given back.
  if (info.pGraph != nullptr) info.pGraph->Release();
  stream.Write(u"    Filter [" + Address(filter) + u"] " + info.achName + u"\r\n");
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins.p())) || !pins) {
    stream.Write(u"EnumPins failed!\r\n");
    return;
  }
  // Next gives S_OK only when it delivered a pin. The end of the list and an error both stop the
  // loop.
  for (ComPtr<IPin> pin; pins->Next(1, &pin.p(), nullptr) == S_OK;) DumpPin(stream, pin.get(), withMediaTypes);
}

}  // namespace

// A null graph writes nothing. If the filters can't be listed, the closing rule is still written,
// so the dump keeps its frame.
void DumpGraph(WideTextStream& stream, IFilterGraph* graph, bool withMediaTypes) {
  if (graph == nullptr) return;
  stream.Write(kRule + u"DumpGraph [" + Address(graph) + u"] \r\n");
  ComPtr<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(&filters.p())) || !filters) {
    stream.Write(u"EnumFilters failed!\r\n");
  } else {
    for (ComPtr<IBaseFilter> filter; filters->Next(1, &filter.p(), nullptr) == S_OK;)
      DumpFilter(stream, filter.get(), withMediaTypes);
  }
  stream.Write(kRule);
}

void DumpMediaType(WideTextStream& stream, const std::u16string& label, const AM_MEDIA_TYPE& type) {
  stream.Write(kRule + label + u"\r\n" + u"Major type " + GuidText(type.majortype) + u"  " +
               GuidName(type.majortype) + u"\r\n" + u"Sub type   " + GuidText(type.subtype) + u"  " +
               GuidName(type.subtype) + u"\r\n" +
               (type.bTemporalCompression ? u"Temporally compressed\r\n" : u"Not temporally compressed\r\n") +
               (type.bFixedSizeSamples ? u"Sample size " + Decimal(type.lSampleSize) + u"\r\n"
                                       : std::u16string(u"Variable size samples\r\n")));
  // A block too short for its format type is described by its format type only.
  const bool videoInfo = type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER);
  // The length is tested against the layout named by the format type: a FORMAT_VideoInfo2 block of
  // 88 bytes would do for the first layout, but is short of the 112 needed here.
  const bool videoInfo2 = type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2);
  if (type.pbFormat != nullptr && (videoInfo || videoInfo2)) {
    DumpVideoFormat(stream, type, videoInfo ? offsetof(VIDEOINFOHEADER, bmiHeader) : offsetof(VIDEOINFOHEADER2, bmiHeader));
    // DumpVideoFormat has already written the closing rule, so going on would write a second one.
    return;
  }
  stream.Write(u"Format type " + std::u16string(GuidName(type.formattype)) + u"\r\n");
  if (type.majortype == MEDIATYPE_Audio) {
    stream.Write(u"Subtype " + std::u16string(GuidName(type.subtype)) + u"\r\n");
    // 16 bytes reach up to cbSize, the least DumpWaveFormat can read. MPEG-1 packets are left at
    // their subtype line.
    if (type.subtype != MEDIASUBTYPE_MPEG1Packet && type.pbFormat != nullptr && type.cbFormat >= 16)
      DumpWaveFormat(stream, type);
  }
  stream.Write(kRule);
}
