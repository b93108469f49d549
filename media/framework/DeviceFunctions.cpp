/*
 * Finds capture devices by name, reports what they can do and sets their formats and crossbar
 * inputs. The list functions turn friendly names into display names, with " [n]" telling devices
 * of equal name apart, and FilterInstance turns such a name back into a filter; both sides must
 * keep the same numbering. The query functions open the device in a temporary ProbeGraph, read its
 * pins and formats, and drop it again. The format and routing setters work on the caller's own
 * builder and filter instead. No state is kept between calls, so each query enumerates the devices
 * anew.
 */
#include "media/framework/DeviceFunctions.h"

#include <algorithm>

#include "media/framework/MediaType.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/VideoInfo.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/StorageInterfaces.h"
#include "platform/dshow/SystemClasses.h"

using ryxcommon::DS::MediaType;

namespace {

// Compared with the whole name. A device of this name is handled like a DV device for frame rates
// and audio, but has its own fixed list of sizes.
constexpr char16_t kTapeDevice[] = u"Microsoft AV/C Tape Subunit Device";
constexpr std::size_t kMaxNameLength = 1023;
constexpr CLSID kAacEncoderFilter2 = GuidFromText("{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7}");
constexpr CLSID kAacEncoderFilter1 = GuidFromText("{3584BA08-5B83-4E6A-BC91-4586972AE239}");

constexpr FrameSize kStandardSizes[] = {
    {80, 60},    {88, 72},    {128, 96},   {160, 80},   {160, 120},  {160, 240},  {176, 144},  {240, 176},
    {240, 180},  {256, 192},  {320, 180},  {320, 192},  {320, 240},  {352, 240},  {352, 288},  {384, 288},
    {480, 288},  {480, 360},  {640, 240},  {640, 288},  {640, 360},  {640, 480},  {648, 486},  {704, 480},
    {704, 576},  {720, 240},  {720, 288},  {720, 380},  {720, 400},  {720, 480},  {720, 576},  {768, 576},
    {1024, 768}, {1024, 1080}, {1280, 720}, {1280, 1080}, {1920, 1080}};
// Already in descending order, as GetFrameRateList returns it when the device adds no rate of its
// own.
constexpr double kStandardRates[] = {60.0, 59.94, 30.0, 29.97, 25.0, 24.0, 20.0, 15.0,
                                     14.98, 12.0, 10.0, 8.0, 6.0, 5.0, 4.0, 1.0};
// The order here is the order of the result in GetAudioSampleRates.
constexpr std::int32_t kCandidateRates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000, 5512};

// A media type record from GetFormat or GetStreamCaps, freed at the end of the scope.
class HeldType {
 public:
  HeldType() = default;
  HeldType(const HeldType&) = delete;
  HeldType& operator=(const HeldType&) = delete;
  ~HeldType() { ryxcommon::DS::DeleteMediaType(&type_); }
  // Frees the record held so far before handing out the slot, so one object can serve a whole
  // enumeration loop without leaking. Pointers taken from the earlier record are dead after this
  // call.
  AM_MEDIA_TYPE** out() {
    ryxcommon::DS::DeleteMediaType(&type_);
    return &type_;
  }
  const AM_MEDIA_TYPE* operator->() const { return type_; }
  const AM_MEDIA_TYPE* get() const { return type_; }

 private:
  AM_MEDIA_TYPE* type_ = nullptr;
};

// A temporary graph with a capture graph builder bound to it; the device added to it is
// removed when the probe ends.
class ProbeGraph {
 public:
  ProbeGraph() {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.ppv())) ||
        FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                builder_.ppv())) ||
        FAILED(builder_->SetFiltergraph(graph_))) {
      // Both or neither: with the graph gone, Add returns null, so code that got a filter from Add
      // can rely on Builder being there.
      graph_.Reset();
      builder_.Reset();
    }
  }
  ~ProbeGraph() {
    // Objects declared after the probe in a function are destroyed before it, so pins and
    // interfaces are released before the device leaves the graph. Keep the probe declared first.
    if (added_) graph_->RemoveFilter(added_);
  }

  // The device of the category under the name in the graph; null when it cannot be had.
  IBaseFilter* Add(REFCLSID category, const std::u16string& name, LPCWSTR filterName) {
    // The returned pointer is borrowed and lives as long as the probe. Use one Add per probe,
    // because only the last device added is remembered for removal.
    if (!graph_ || FAILED(FilterInstance(category, name, &added_.p()))) return nullptr;
    if (FAILED(graph_->AddFilter(added_, filterName))) {
      // Forgetting the filter keeps the destructor from removing something that never entered the
      // graph.
      added_.Reset();
      return nullptr;
    }
    return added_.get();
  }
  ICaptureGraphBuilder2* Builder() const { return builder_.get(); }

 private:
  ComPtr<IGraphBuilder> graph_;
  ComPtr<ICaptureGraphBuilder2> builder_;
  ComPtr<IBaseFilter> added_;
};

// The capture pin's IAMStreamConfig.
ComPtr<IAMStreamConfig> CapturePinConfig(ProbeGraph& probe, IBaseFilter* filter) {
  ComPtr<IPin> pin;
  ComPtr<IAMStreamConfig> config;
  // A device without a capture pin, or a pin without the interface, gives a null result, which the
  // callers test.
  if (SUCCEEDED(probe.Builder()->FindPin(filter, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, &pin.p())))
    pin->QueryInterface(IID_IAMStreamConfig, config.ppv());
  return config;
}

// The interface through the builder on the capture pins of that type, else on the first pin
// that offers the type.
template <class T>
ComPtr<T> AudioPinInterface(ICaptureGraphBuilder2* builder, IBaseFilter* filter) {
  ComPtr<T> found;
  if (FAILED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, filter, uuidof<T>(), found.ppv())))
    FindPinInterface(filter, found.ppv(), MEDIATYPE_Audio, uuidof<T>());
  return found;
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The display-name rule over one category's friendly names.
void AppendDisplayNames(REFCLSID category, std::vector<std::u16string>& out) {
  std::vector<std::u16string> names;
  EnumerateDeviceNames(category, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    // Counts equal names before this one, so the numbering runs in enumeration order from 0. Two
    // devices "Cam" become "Cam" and "Cam [1]".
    const auto earlier = std::count(names.begin(), names.begin() + std::ptrdiff_t(i), names[i]);
    std::u16string display = names[i];
    // A first device whose own name holds a bracket still gets a number: "USB [x]" becomes "USB
    // [x] [0]". Otherwise FilterInstance would take the bracket in the name for an index and look
    // for "USB".
    if (earlier > 0) {
      const std::string number = std::to_string(earlier);
      display += u" [" + std::u16string(number.begin(), number.end()) + u"]";
    }
    else if (display.find(u'[') != std::u16string::npos)
      display += u" [0]";
    out.push_back(std::move(display));
  }
}

// The entry of a display-name list at the index; false outside it.
bool NameAt(HRESULT (*list)(std::vector<std::u16string>&), int index, std::u16string& name) {
  // The index refers to a list built at this moment, so plugging or removing a device can shift
  // it.
  std::vector<std::u16string> names;
  list(names);
  if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return false;
  name = names[static_cast<std::size_t>(index)];
  return true;
}

bool ValidateAgainst(HRESULT (*list)(std::vector<std::u16string>&), std::u16string& name) {
  std::vector<std::u16string> names;
  list(names);
  // A bracketed name may come without the number that the display list adds. "USB [x]" is then
  // found as "USB [x] [0]", and the caller's string is rewritten to the listed spelling so that
  // FilterInstance can resolve it.
  const bool bracketed = name.find(u'[') != std::u16string::npos;
  const std::u16string appended = name + u" [0]";
  for (const std::u16string& listed : names) {
    if (listed == name) return true;
    if (bracketed && listed == appended) {
      name = appended;
      return true;
    }
  }
  return false;
}

// The decimal number at the start of the text, as _wtoi reads it.
int LeadingNumber(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  // The loop stops once the value reaches 2^31, so a long run of digits cannot overflow the 64-bit
  // value. Text without a leading number gives 0.
  long long value = 0;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && value < 0x80000000LL)
    value = value * 10 + (text[at++] - u'0');
  return static_cast<int>(negative ? -value : value);
}

// The system device enumerator's monikers of the category: its creation error, E_FAIL when the
// category has no devices.
HRESULT OpenCategory(REFCLSID category, ComPtr<IEnumMoniker>* monikers) {
  ComPtr<ICreateDevEnum> devices;
  const HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                      IID_ICreateDevEnum, devices.ppv());
  if (FAILED(hr)) return hr;
  // An empty category answers with S_FALSE and no enumerator, which is a success code; hence the
  // comparison with S_OK.
  if (devices->CreateClassEnumerator(category, &monikers->p(), 0) != S_OK || !*monikers) return E_FAIL;
  return S_OK;
}

// The device's "FriendlyName"; false for a device without one.
bool ReadFriendlyName(IMoniker* moniker, std::u16string* name) {
  ComPtr<IPropertyBag> bag;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ppv()))) return false;
  VARIANT value;
  VariantInit(&value);
  const bool read = SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR;
  // The length comes from the BSTR itself. The text is copied before VariantClear frees it.
  if (read) name->assign(value.bstrVal, SysStringLen(value.bstrVal));
  VariantClear(&value);
  return read;
}

// The name is compared first, so the tape device is recognised without opening a probe graph.
bool IsDvOrTape(const std::u16string& name) { return name == kTapeDevice || IsDvDevice(name); }

template <class Call>
HRESULT ForEachCrossbarOutput(ICaptureGraphBuilder2* builder, IBaseFilter* filter, Call call) {
  if (!builder || !filter) return E_FAIL;
  ComPtr<IGraphBuilder> graph;
  builder->GetFiltergraph(&graph.p());
  ComPtr<IAMCrossbar> crossbar;
  HRESULT hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, IID_IAMCrossbar, crossbar.ppv());
  if (FAILED(hr)) return hr;
  LONG outputs = 0, inputs = 0;
  hr = crossbar->get_PinCounts(&outputs, &inputs);
  if (FAILED(hr)) return hr;
  // A pin that fails does not stop the walk. The result is that of the last output visited, or of
  // get_PinCounts when there are no outputs.
  for (LONG output = 0; output < outputs; ++output) {
    LONG related = 0, type = 0;
    // FALSE asks about an output pin; the type tells the callback whether the pin leads to the
    // video or the audio decoder.
    hr = crossbar->get_CrossbarPinInfo(FALSE, output, &related, &type);
    if (SUCCEEDED(hr)) hr = call(crossbar.get(), output, type, hr);
  }
  return hr;
}

}  // namespace

HRESULT EnumerateDeviceNames(REFCLSID category, std::vector<std::u16string>& names) {
  ComPtr<IEnumMoniker> monikers;
  const HRESULT hr = OpenCategory(category, &monikers);
  if (FAILED(hr)) return hr;
  IMoniker* moniker = nullptr;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IMoniker> held;
    // Attach takes over the reference that Next handed out, so every way out of the loop body
    // releases the moniker.
    held.Attach(moniker);
    std::u16string name;
    // Devices without a readable name are skipped here and in FilterInstance alike, which keeps
    // the two in step when they count devices. Names are added to the list without clearing it
    // first.
    if (!ReadFriendlyName(held, &name)) continue;
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    names.push_back(std::move(name));
  }
  return S_OK;
}

HRESULT GetVideoDeviceNames(std::vector<std::u16string>& names) {
  names.clear();
  AppendDisplayNames(CLSID_VideoInputDeviceCategory, names);
  return S_OK;
}

HRESULT GetAudioDeviceNames(std::vector<std::u16string>& names) {
  names.clear();
  AppendDisplayNames(CLSID_AudioInputDeviceCategory, names);
  // Video devices follow the audio devices: first DV and tape devices, then those with an audio
  // pin. Finding out opens the video devices in probe graphs, so this list costs far more than the
  // video list.
  std::vector<std::u16string> video;
  GetVideoDeviceNames(video);
  for (const std::u16string& name : video)
    if (IsDvOrTape(name)) names.push_back(name);
  for (const std::u16string& name : video)
    if (HasAudioCapturePin(CLSID_VideoInputDeviceCategory, name) == S_OK) names.push_back(name);
  return S_OK;
}

bool GetVideoDeviceName(int index, std::u16string& name) { return NameAt(GetVideoDeviceNames, index, name); }

bool GetAudioDeviceName(int index, std::u16string& name) { return NameAt(GetAudioDeviceNames, index, name); }

bool ValidateVideoDeviceName(std::u16string& name) { return ValidateAgainst(GetVideoDeviceNames, name); }

bool ValidateAudioDeviceName(std::u16string& name) { return ValidateAgainst(GetAudioDeviceNames, name); }

HRESULT FilterInstance(REFCLSID category, const std::u16string& name, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  ComPtr<IEnumMoniker> monikers;
  if (FAILED(OpenCategory(category, &monikers))) return E_FAIL;

  // "Name [n]": the n-th device (from 0) called "Name".
  std::u16string base = name;
  int index = 0;
  bool indexed = false;
  // The last opening bracket counts, so "USB [x] [0]" splits into the base "USB [x]" and the index
  // 0. Without a closing bracket after it, the name is taken whole.
  const std::size_t open = name.rfind(u'[');
  const std::size_t close = open == std::u16string::npos ? open : name.find(u']', open);
  if (close != std::u16string::npos) {
    indexed = true;
    index = LeadingNumber(std::u16string_view(name).substr(open + 1, close - open - 1));
    // Stops one character before the bracket to drop the space as well: in "Cam [1]" the bracket
    // is at 4 and the base is the first 3 characters.
    base = name.substr(0, open == 0 ? 0 : open - 1);
  }
  IMoniker* moniker = nullptr;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IMoniker> held;
    held.Attach(moniker);
    std::u16string friendly;
    if (!ReadFriendlyName(held, &friendly)) continue;
    bool match = false;
    if (!indexed) {
      match = friendly == name;
    } else if (friendly == base) {
      // The index counts down on each device with the base name. For "Cam [1]" the first "Cam"
      // sees 1 and is passed over, the second sees 0 and is bound.
      match = index == 0;
      --index;
    }
    // The caller owns the reference to the filter. A failed binding is returned at once; no
    // further device is tried.
    if (match) return held->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  }
  return E_FAIL;
}

bool IsDvDevice(const std::u16string& name) {
  ProbeGraph probe;
  IBaseFilter* filter = probe.Add(CLSID_VideoInputDeviceCategory, name, u"SOURCE");
  ComPtr<IPin> pin;
  ComPtr<IAMStreamConfig> config;
  HeldType format;
  // Judged by the format currently set on the pin with the identifier "1"; any step that fails
  // counts as not DV.
  if (!filter || FAILED(filter->FindPin(u"1", &pin.p())) ||
      FAILED(pin->QueryInterface(IID_IAMStreamConfig, config.ppv())) || FAILED(config->GetFormat(format.out())))
    return false;
  return format->subtype == MEDIASUBTYPE_dvsd;
}

HRESULT GetDvSignalMode(const std::u16string& name, int* mode) {
  if (!mode) return E_POINTER;
  ProbeGraph probe;
  IBaseFilter* filter = probe.Add(CLSID_VideoInputDeviceCategory, name, u"SOURCE");
  ComPtr<IAMExtTransport> transport;
  if (!filter || FAILED(probe.Builder()->FindInterface(nullptr, nullptr, filter, IID_IAMExtTransport,
                                                       transport.ppv())))
    return E_FAIL;
  LONG signal = 0;
  // A failed read is no signal mode: the caller's value stays and the failure is passed on.
  const HRESULT hr = transport->GetTransportBasicParameters(ED_TRANSBASIC_INPUT_SIGNAL, &signal, nullptr);
  if (FAILED(hr)) return hr;
  *mode = signal == ED_TRANSBASIC_SIGNAL_525_60_SD || signal == ED_TRANSBASIC_SIGNAL_525_60_SDL ? 0 : 1;
  return S_OK;
}

HRESULT GetVideoDeviceCapabilities(const std::u16string& name, std::list<FrameSize>& sizes) {
  sizes.clear();
  auto add = [&sizes](const FrameSize& size) {
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
  };
  if (IsDvDevice(name)) {
    int mode = -1;
    // DV sizes depend only on the signal: mode 0 is the 525-line system, any other the 625-line
    // one. If the mode cannot be read, the list stays empty and the result is still S_OK.
    if (SUCCEEDED(GetDvSignalMode(name, &mode)))
      sizes = mode == 0 ? std::list<FrameSize>{{88, 60}, {180, 120}, {360, 240}, {720, 480}}
                        : std::list<FrameSize>{{88, 72}, {180, 144}, {360, 288}, {720, 576}};
  } else if (name == kTapeDevice) {
    sizes = {{1280, 720}, {1440, 1080}};
  } else {
    ProbeGraph probe;
    IBaseFilter* filter = probe.Add(CLSID_VideoInputDeviceCategory, name, u"SOURCE");
    if (!filter) return E_FAIL;
    ComPtr<IAMStreamConfig> config = CapturePinConfig(probe, filter);
    HeldType current;
    if (!config || FAILED(config->GetFormat(current.out()))) return E_FAIL;
    // Copied before the trials below, which change the device's format; all sizes are tried with
    // this one subtype.
    const GUID subtype = current->subtype;

    ComPtr<IAMVfwCaptureDialogs> dialogs;
    // A filter with this interface wraps a Video for Windows driver. It gets the whole standard
    // list without any trial.
    const bool takesAnySize = SUCCEEDED(filter->QueryInterface(IID_IAMVfwCaptureDialogs, dialogs.ppv()));
    // For other devices a size counts when the device takes it at 15 frames per second and reports
    // it back.
    for (const FrameSize& size : kStandardSizes)
      if (takesAnySize || SUCCEEDED(SetVideoCaptureFormat(probe.Builder(), filter, subtype, size.first, size.second, 15.0)))
        add(size);

    const GUID kinds[] = {MEDIASUBTYPE_I420, MEDIASUBTYPE_YV12,  MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY,
                          MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, FourCCGuid("HDYC")};
    int count = 0, capsSize = 0;
    if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &capsSize))) {
      // The buffer holds at least the standard structure, even if the device reports a smaller
      // size or 0.
      std::vector<BYTE> caps(std::max(capsSize, int(sizeof(VIDEO_STREAM_CONFIG_CAPS))));
      for (int i = 0; i < count; ++i) {
        HeldType type;
        if (FAILED(config->GetStreamCaps(i, type.out(), caps.data())) || !type.get()) continue;
        const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(type.get());
        // Only the listed uncompressed formats with a plain video header count. The absolute value
        // is needed because top-down images have a negative height.
        if (type->formattype == FORMAT_VideoInfo && bitmap &&
            std::find(std::begin(kinds), std::end(kinds), type->subtype) != std::end(kinds))
          add({std::abs(bitmap->biWidth), std::abs(bitmap->biHeight)});
      }
    }
    // Last resort when neither the trials nor the capabilities gave a size: take what the capture
    // pin offers as media types.
    if (sizes.empty()) {
      ComPtr<IPin> pin;
      ComPtr<IEnumMediaTypes> types;
      if (SUCCEEDED(probe.Builder()->FindPin(filter, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0,
                                             &pin.p())) &&
          SUCCEEDED(pin->EnumMediaTypes(&types.p()))) {
        HeldType type;
        while (types->Next(1, type.out(), nullptr) == S_OK)
          if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(type.get());
            add({bitmap->biWidth, bitmap->biHeight});
          }
      }
    }
  }
  sizes.sort();
  return S_OK;
}

HRESULT GetDeviceDefaultFrameRate(const std::u16string& name, double* rate) {
  if (!rate) return E_POINTER;
  ProbeGraph probe;
  IBaseFilter* filter = probe.Add(CLSID_VideoInputDeviceCategory, name, u"SOURCE");
  if (!filter) return E_FAIL;
  ComPtr<IAMStreamConfig> config = CapturePinConfig(probe, filter);
  HeldType format;
  if (!config || FAILED(config->GetFormat(format.out())) || format->formattype != FORMAT_VideoInfo) return E_FAIL;
  const REFERENCE_TIME frameTime = ryxcommon::DS::GetAvgTimePerFrame(format.get());
  // Frame times are in units of 100 ns, and the rate is cut to two decimals. 333667 gives 29.97
  // and 333333 gives 30.0, the same values as in the standard list. Without a frame time the
  // caller's value is left alone and the result is still S_OK.
  if (frameTime > 0) *rate = static_cast<double>(static_cast<long long>(10000000.0 / frameTime * 100)) / 100;
  return S_OK;
}

HRESULT GetFrameRateList(const std::u16string& name, std::list<double>& rates) {
  rates.clear();
  if (IsDvOrTape(name)) {
    int mode = -1;
    // The signal allows a single rate. If it cannot be read, the list is empty but the call
    // succeeds.
    if (SUCCEEDED(GetDvSignalMode(name, &mode))) rates.push_back(mode == 0 ? 29.97 : 25.0);
    return S_OK;
  }
  rates.assign(std::begin(kStandardRates), std::end(kStandardRates));
  double rate = 0;
  // A device without a frame time has no rate to add.
  if (SUCCEEDED(GetDeviceDefaultFrameRate(name, &rate)) && rate > 0) {
    rates.push_back(rate);
    // unique removes only neighbours, so the sort must come first; it also puts the device's own
    // rate in its place. A device at 25.0 adds nothing new.
    rates.sort(std::greater<double>());
    rates.unique();
  }
  return S_OK;
}

HRESULT HasAudioCapturePin(REFCLSID category, const std::u16string& name) {
  ProbeGraph probe;
  IBaseFilter* filter = probe.Add(category, name, u"AUDIO SOURCE");
  ComPtr<IAMStreamConfig> config;
  if (!filter || FAILED(FindPinInterface(filter, config.ppv(), MEDIATYPE_Audio, IID_IAMStreamConfig))) return E_FAIL;
  return S_OK;
}

HRESULT GetAudioSampleRates(const std::u16string& name, std::vector<std::int32_t>& rates, int channels) {
  rates.clear();
  if (IsDvOrTape(name)) {
    rates = {44100, 22050, 11025, 8000};
    return S_OK;
  }
  std::vector<std::u16string> video;
  GetVideoDeviceNames(video);
  // Filters are created by category, so the name's origin must be known. A name found in both
  // lists is opened as a video device.
  const CLSID& category = Contains(video, name) ? CLSID_VideoInputDeviceCategory : CLSID_AudioInputDeviceCategory;
  ProbeGraph probe;
  IBaseFilter* filter = probe.Add(category, name, u"AUDIO SOURCE");
  if (!filter) return E_FAIL;
  ComPtr<IAMStreamConfig> config = AudioPinInterface<IAMStreamConfig>(probe.Builder(), filter);
  int count = 0, capsSize = 0;
  if (!config || FAILED(config->GetNumberOfCapabilities(&count, &capsSize))) return E_FAIL;
  std::vector<BYTE> caps(std::max(capsSize, int(sizeof(AUDIO_STREAM_CONFIG_CAPS))));
  // For each candidate rate the capabilities are searched for a 16-bit format with the wanted
  // channel count. The break keeps a rate from being listed twice.
  for (std::int32_t candidate : kCandidateRates) {
    for (int i = 0; i < count; ++i) {
      HeldType type;
      // One unreadable capability ends the query; the rates found before it stay in the list.
      if (FAILED(config->GetStreamCaps(i, type.out(), caps.data()))) return E_FAIL;
      const WAVEFORMATEX* wave = type.get() ? ryxcommon::DS::GetWaveFormat(*type.get()) : nullptr;
      if (wave && std::int32_t(wave->nSamplesPerSec) == candidate && wave->nChannels == channels &&
          wave->wBitsPerSample == 16) {
        rates.push_back(candidate);
        break;
      }
    }
  }
  return S_OK;
}

HRESULT SetVideoCaptureFormat(ICaptureGraphBuilder2* builder, IBaseFilter* filter, REFGUID subtype, int width,
                              int height, double framesPerSecond) {
  if (!builder || !filter) return E_FAIL;
  ComPtr<IAMStreamConfig> config;
  if (FAILED(builder->FindInterface(nullptr, nullptr, filter, IID_IAMStreamConfig, config.ppv()))) return E_FAIL;
  // Keeps the present format so that it can be put back if the device accepts the new one but does
  // not really use it.
  HeldType kept;
  config->GetFormat(kept.out());

  // Bits per pixel, averaged over the planes for the 12-bit formats. They feed the image size
  // below.
  WORD bits = 0;
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12) bits = 12;
  else if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY) bits = 16;
  else if (subtype == MEDIASUBTYPE_RGB24) bits = 24;
  else if (subtype == MEDIASUBTYPE_RGB32) bits = 32;
  const bool rgb = subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32;
  MediaType type(ryxcommon::DS::MediaTypeRecord{MEDIATYPE_Video, subtype, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), TRUE});
  VIDEOINFOHEADER* info = ryxcommon::DS::GetVideoInfoHeader(&type);
  if (!info) return E_OUTOFMEMORY;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  // framesPerSecond must be above 0. At 15 frames per second this gives 666666 units of 100 ns.
  info->AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000 / framesPerSecond);
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = bits;
  // For the YUV subtypes the first field of the GUID is the FourCC code, which is what the header
  // expects here.
  info->bmiHeader.biCompression = rgb ? BI_RGB : subtype.Data1;
  // For 640 x 480 at 12 bits this is 460800 bytes.
  info->bmiHeader.biSizeImage = static_cast<DWORD>(width * bits * height / 8);
  type.lSampleSize = info->bmiHeader.biSizeImage;

  HRESULT hr = config->SetFormat(&type);
  if (FAILED(hr)) return hr;
  HeldType now;
  // A successful SetFormat is not taken at its word: the format is read back and must have the
  // same subtype, width and height. If it comes without a format block, the subtype alone decides.
  bool taken = SUCCEEDED(config->GetFormat(now.out())) && now->majortype == MEDIATYPE_Video && now->subtype == subtype;
  if (taken && now->pbFormat) {
    const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(now.get());
    taken = bitmap && bitmap->biWidth == width && bitmap->biHeight == height;
  }
  if (taken) return S_OK;
  // Only a format that could be read at the start is restored; the call reports failure either
  // way.
  if (kept.get()) config->SetFormat(const_cast<AM_MEDIA_TYPE*>(kept.get()));
  return E_FAIL;
}

HRESULT SetAudioCaptureFormat(ICaptureGraphBuilder2* builder, IBaseFilter* filter, int channels,
                              int samplesPerSecond, int bitsPerSample) {
  if (!builder || !filter) return E_FAIL;
  ComPtr<IAMBufferNegotiation> negotiation = AudioPinInterface<IAMBufferNegotiation>(builder, filter);
  if (!negotiation) return E_FAIL;
  // Bytes for half a second of sound: 2 channels at 44100 Hz and 16 bits give 88200. The product
  // is formed in 32 bits before the division, so it fits for streams up to about 8.5 Mbit/s.
  const auto halfSecond = static_cast<std::uint32_t>(channels) * std::uint32_t(samplesPerSecond) *
                          std::uint32_t(bitsPerSample) * 500 / 8 / 1000;
  // A value of -1 leaves that property to the device; only the buffer size is suggested.
  const ALLOCATOR_PROPERTIES suggestion{-1, static_cast<LONG>(halfSecond), -1, -1};
  if (FAILED(negotiation->SuggestAllocatorProperties(&suggestion))) return E_FAIL;

  ComPtr<IAMStreamConfig> config = AudioPinInterface<IAMStreamConfig>(builder, filter);
  if (!config) return E_FAIL;
  int count = 0, capsSize = 0;
  if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &capsSize))) {
    std::vector<BYTE> caps(std::max(capsSize, int(sizeof(AUDIO_STREAM_CONFIG_CAPS))));
    for (int i = 0; i < count; ++i) {
      HeldType type;
      if (FAILED(config->GetStreamCaps(i, type.out(), caps.data())) || !type.get()) continue;
      const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(*type.get());
      // A format from the device's own list is preferred and passed back as the device described
      // it. One is built by hand only when none matches.
      if (type->majortype == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_PCM && wave &&
          int(wave->nSamplesPerSec) == samplesPerSecond && wave->nChannels == channels &&
          wave->wBitsPerSample == bitsPerSample)
        return config->SetFormat(const_cast<AM_MEDIA_TYPE*>(type.get()));
    }
  }
  MediaType built = ryxcommon::DS::PcmMediaType(WORD(channels), DWORD(samplesPerSecond), WORD(bitsPerSample));
  if (FAILED(config->SetFormat(&built))) return E_FAIL;
  HeldType now;
  const WAVEFORMATEX* wave =
      SUCCEEDED(config->GetFormat(now.out())) && now.get() ? ryxcommon::DS::GetWaveFormat(*now.get()) : nullptr;
  // The built format may have been accepted but replaced, so it is read back and compared by its
  // bytes per second: 176400 for 16-bit stereo at 44100 Hz.
  return wave && wave->nAvgBytesPerSec == ryxcommon::DS::GetWaveFormat(built)->nAvgBytesPerSec ? S_OK : E_FAIL;
}

HRESULT GetCrossbarRouting(ICaptureGraphBuilder2* builder, IBaseFilter* filter, LONG* videoInput, LONG* audioInput) {
  return ForEachCrossbarOutput(builder, filter, [&](IAMCrossbar* crossbar, LONG output, LONG type, HRESULT hr) {
    // Each value is the index of the input pin routed to that decoder. Without such an output the
    // caller's variable stays as it was.
    if (type == PhysConn_Video_VideoDecoder) return crossbar->get_IsRoutedTo(output, videoInput);
    if (type == PhysConn_Audio_AudioDecoder) return crossbar->get_IsRoutedTo(output, audioInput);
    return hr;
  });
}

HRESULT SetCrossbarRouting(ICaptureGraphBuilder2* builder, IBaseFilter* filter, LONG videoInput, LONG audioInput) {
  return ForEachCrossbarOutput(builder, filter, [&](IAMCrossbar* crossbar, LONG output, LONG type, HRESULT hr) {
    // Takes the same input pin indexes that GetCrossbarRouting returns, so a routing that was read
    // can be set again. Outputs of other types are left alone.
    if (type == PhysConn_Video_VideoDecoder) return crossbar->Route(output, videoInput);
    if (type == PhysConn_Audio_AudioDecoder) return crossbar->Route(output, audioInput);
    return hr;
  });
}

HRESULT FindPinInterface(IBaseFilter* filter, void** out, REFGUID majorType, REFIID riid) {
  if (!filter || !out) return E_FAIL;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins.p()))) return E_FAIL;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    held.Attach(pin);
    PIN_DIRECTION direction;
    // Input pins, and pins whose direction cannot be read, are passed over.
    if (FAILED(held->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(held->EnumMediaTypes(&types.p()))) continue;
    HeldType type;
    while (types->Next(1, type.out(), nullptr) == S_OK) {
      if (type->majortype != majorType) continue;
      // The interface belongs to the pin, not to the media type. After a refusal the pin's other
      // types cannot help, so the search goes on with the next pin. On success the caller owns the
      // reference.
      if (SUCCEEDED(held->QueryInterface(riid, out))) return S_OK;
      break;
    }
  }
  return E_FAIL;
}

int GetAacEncoderKind() {
  // The filter is created only to see whether it is available and is released on return. The
  // encoder for kind 2 is tried first and wins when both are present; 0 means that neither could
  // be created.
  ComPtr<IBaseFilter> filter;
  if (SUCCEEDED(CoCreateInstance(kAacEncoderFilter2, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ppv())))
    return 2;
  if (SUCCEEDED(CoCreateInstance(kAacEncoderFilter1, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ppv())))
    return 1;
  return 0;
}

// Linux keeps no per-display acceleration level: no display reports a reduced one.
bool IsDisplayAccelerationSufficient() { return true; }
