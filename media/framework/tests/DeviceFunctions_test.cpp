/*
 * Checks how capture devices are listed, named, bound and configured, using built-in test devices
 * and fakes registered under chosen names. The base fixture starts COM, registers the classes and
 * takes its fakes out again by cookie, so a test first adds devices and then calls the functions
 * with their display names. The derived fixture also puts one bound filter into a graph with a
 * capture graph builder, which the format and crossbar functions need to reach the filter's pins.
 * Fakes are told apart by their frame size or signal answer.
 */
#include "media/framework/DeviceFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "media/capture/CaptureDevices.h"
#include "media/capture/TestPatternSource.h"
#include "media/capture/TestToneSource.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/VideoInfo.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/capture/CaptureDeviceList.h"
#include "platform/dshow/capture/SystemDeviceEnum.h"

namespace {

using Names = std::vector<std::u16string>;

// Builds a profile whose first size is the default, so sizes must not be empty. Intervals are in
// units of 100 ns. The range runs from 333333 to 2000000 (30 to 5 frames per second) and is
// widened when the default lies outside it: 1333333 leaves it as it is, while 5000000 would raise
// the maximum to 5000000.
VideoDeviceProfile Camera(std::vector<SIZE> sizes, REFERENCE_TIME interval = 333333,
                          std::vector<GUID> subtypes = {MEDIASUBTYPE_I420}) {
  VideoDeviceProfile profile;
  profile.subtypes = std::move(subtypes);
  profile.sizes = std::move(sizes);
  profile.defaultSize = profile.sizes.front();
  profile.defaultFrameInterval = interval;
  profile.minFrameInterval = std::min<REFERENCE_TIME>(interval, 333333);
  profile.maxFrameInterval = std::max<REFERENCE_TIME>(interval, 2000000);
  return profile;
}

// A camcorder-like device whose transport reports a signal, or fails to.
class TransportCamera final : public TestPatternSource, public IAMExtTransport {
 public:
  TransportCamera(IUnknown* outer, LONG* counter, HRESULT answer, LONG signal)
      : TestPatternSource(outer, counter, Camera({{720, 480}})), answer_(answer), signal_(signal) {}
  LV_DELEGATING_UNKNOWN

  HRESULT GetTransportBasicParameters(LONG param, LONG* value, LPOLESTR*) override {
    // The input signal is the one transport parameter this device answers.
    if (param != ED_TRANSBASIC_INPUT_SIGNAL) return E_INVALIDARG;
    // A failing answer leaves *value untouched, as a real device may, so the caller cannot count
    // on it being set.
    if (SUCCEEDED(answer_)) *value = signal_;
    return answer_;
  }
  // From here on the methods exist because the class must implement the whole interface before it
  // can be created; the signal mode test does not depend on them.
  HRESULT GetCapability(LONG, LONG*, double*) override { return E_NOTIMPL; }
  HRESULT put_MediaState(LONG) override { return E_NOTIMPL; }
  HRESULT get_MediaState(LONG*) override { return E_NOTIMPL; }
  HRESULT put_LocalControl(LONG) override { return E_NOTIMPL; }
  HRESULT get_LocalControl(LONG*) override { return E_NOTIMPL; }
  HRESULT GetStatus(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetTransportBasicParameters(LONG, LONG, LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT GetTransportVideoParameters(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetTransportVideoParameters(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetTransportAudioParameters(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetTransportAudioParameters(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT put_Mode(LONG) override { return E_NOTIMPL; }
  HRESULT get_Mode(LONG*) override { return E_NOTIMPL; }
  HRESULT put_Rate(double) override { return E_NOTIMPL; }
  HRESULT get_Rate(double*) override { return E_NOTIMPL; }
  HRESULT GetChase(LONG*, LONG*, HEVENT*) override { return E_NOTIMPL; }
  HRESULT SetChase(LONG, LONG, HEVENT) override { return E_NOTIMPL; }
  HRESULT GetBump(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetBump(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT get_AntiClogControl(LONG*) override { return E_NOTIMPL; }
  HRESULT put_AntiClogControl(LONG) override { return E_NOTIMPL; }
  HRESULT GetEditPropertySet(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetEditPropertySet(LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT GetEditProperty(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetEditProperty(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT get_EditStart(LONG*) override { return E_NOTIMPL; }
  HRESULT put_EditStart(LONG) override { return E_NOTIMPL; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast selects the IAMExtTransport base, whose address differs from that of the
    // TestPatternSource base. Without this branch the request would go to the base class, and the
    // device would look like a camera without a transport.
    if (riid == IID_IAMExtTransport) return GetInterface(static_cast<IAMExtTransport*>(this), ppv);
    return TestPatternSource::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  const HRESULT answer_;
  const LONG signal_;
};

class DeviceFunctionsTest : public ::testing::Test {
 protected:
  // Runs before the members of a derived fixture exist, so COM is ready when CaptureFormatTest
  // creates its graph. In the same way the destructor runs after those members have released their
  // interfaces, which keeps CoUninitialize last.
  DeviceFunctionsTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    EXPECT_EQ(RegisterCaptureDevices(), S_OK);
  }
  ~DeviceFunctionsTest() override {
    // Undoes the registrations made by the Add functions, so that a fake such as "Cam" does not
    // shift the name indexes that a later test expects.
    for (DWORD cookie : cookies_) RemoveCaptureDevice(cookie);
    CoUninitialize();
  }

  void AddCamera(const std::u16string& name, const VideoDeviceProfile& profile) {
    // The profile is captured by value because the factory runs later, when a filter is bound, and
    // the caller's temporary profile is gone by then.
    cookies_.push_back(AddCaptureDevice(CLSID_VideoInputDeviceCategory, name, [profile](REFIID riid, void** ppv) {
      return TestPatternSource::CreateInstance(nullptr, riid, ppv, profile);
    }));
  }
  void AddMicrophone(const std::u16string& name, const AudioDeviceProfile& profile) {
    cookies_.push_back(AddCaptureDevice(CLSID_AudioInputDeviceCategory, name, [profile](REFIID riid, void** ppv) {
      return TestToneSource::CreateInstance(nullptr, riid, ppv, profile);
    }));
  }
  void AddTransportCamera(const std::u16string& name, HRESULT answer, LONG signal) {
    cookies_.push_back(
        AddCaptureDevice(CLSID_VideoInputDeviceCategory, name, [answer, signal](REFIID riid, void** ppv) {
          return ryxcommon::DS::CreateFilter<TransportCamera>(nullptr, nullptr, riid, ppv, answer, signal);
        }));
  }

  // The capture format's width of the filter bound for a display name; 0 without one.
  static LONG BoundWidth(const std::u16string& name) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(FilterInstance(CLSID_VideoInputDeviceCategory, name, &filter.p()))) return 0;
    ComPtr<IPin> pin;
    filter->FindPin(u"Capture", &pin.p());
    ComPtr<IAMStreamConfig> config;
    pin->QueryInterface(IID_IAMStreamConfig, config.ppv());
    AM_MEDIA_TYPE* format = nullptr;
    config->GetFormat(&format);
    const LONG width = ryxcommon::DS::GetVideoWidth(format);
    // GetFormat hands over an allocated media type that the caller has to free, so the width is
    // read out first.
    ryxcommon::DS::DeleteMediaType(&format);
    return width;
  }

  std::vector<DWORD> cookies_;
};

TEST_F(DeviceFunctionsTest, BuiltInDevicesAreAlwaysListed) {
  Names video, audio;
  EXPECT_EQ(GetVideoDeviceNames(video), S_OK);
  EXPECT_EQ(GetAudioDeviceNames(audio), S_OK);
  EXPECT_NE(std::find(video.begin(), video.end(), u"Test Pattern"), video.end());
  EXPECT_NE(std::find(audio.begin(), audio.end(), u"Test Tone"), audio.end());
  // The video device has no audio pin, so it does not join the audio list.
  EXPECT_EQ(std::find(audio.begin(), audio.end(), u"Test Pattern"), audio.end());

  std::u16string name;
  // Valid indexes run from 0 to size - 1; the size itself and -1 are both refused.
  EXPECT_TRUE(GetVideoDeviceName(static_cast<int>(video.size()) - 1, name));
  EXPECT_EQ(name, video.back());
  EXPECT_FALSE(GetVideoDeviceName(static_cast<int>(video.size()), name));
  EXPECT_FALSE(GetAudioDeviceName(-1, name));

  Names none;
  // A pin category is no device category, so the enumeration fails and the list stays empty.
  EXPECT_EQ(EnumerateDeviceNames(PIN_CATEGORY_CAPTURE, none), E_FAIL);
  EXPECT_TRUE(none.empty());
}

TEST_F(DeviceFunctionsTest, EqualNamesGetIndexesAndBindTheirOwnDevice) {
  // The two cameras differ in width alone, which lets BoundWidth tell which of the equally named
  // devices was bound.
  AddCamera(u"Cam", Camera({{320, 240}}));
  AddCamera(u"Cam", Camera({{640, 480}}));
  Names video;
  GetVideoDeviceNames(video);
  const auto first = std::find(video.begin(), video.end(), u"Cam");
  ASSERT_NE(first, video.end());
  ASSERT_NE(first + 1, video.end());
  EXPECT_EQ(*(first + 1), u"Cam [1]");

  EXPECT_EQ(BoundWidth(u"Cam"), 320);
  EXPECT_EQ(BoundWidth(u"Cam [1]"), 640);
  // The first device answers to its plain name and to index 0. With two devices, index 2 is one
  // past the end, and "Camera" shows that sharing the first letters with "Cam" is not a match.
  EXPECT_EQ(BoundWidth(u"Cam [0]"), 320);
  EXPECT_EQ(BoundWidth(u"Cam [2]"), 0);
  EXPECT_EQ(BoundWidth(u"Camera"), 0);
}

// A name that already ends in brackets could be mistaken for one with an index, so it is listed
// with "[0]" even though it is unique. Validation rewrites a stored name in place to the listed
// form, leaves a plain listed name alone, and returns false without changing a name that has no
// device.
TEST_F(DeviceFunctionsTest, BracketedNameGetsIndexZeroAndAStoredNameIsRewritten) {
  AddCamera(u"Capture [A]", Camera({{352, 288}}));
  Names video;
  GetVideoDeviceNames(video);
  EXPECT_NE(std::find(video.begin(), video.end(), u"Capture [A] [0]"), video.end());
  EXPECT_EQ(std::find(video.begin(), video.end(), u"Capture [A]"), video.end());

  std::u16string stored = u"Capture [A]";
  EXPECT_TRUE(ValidateVideoDeviceName(stored));
  EXPECT_EQ(stored, u"Capture [A] [0]");
  EXPECT_EQ(BoundWidth(stored), 352);

  std::u16string plain = u"Test Pattern";
  EXPECT_TRUE(ValidateVideoDeviceName(plain));
  EXPECT_EQ(plain, u"Test Pattern");
  std::u16string gone = u"Unplugged [B]";
  EXPECT_FALSE(ValidateVideoDeviceName(gone));
  EXPECT_EQ(gone, u"Unplugged [B]");
  std::u16string tone = u"Test Tone";
  EXPECT_TRUE(ValidateAudioDeviceName(tone));
}

TEST_F(DeviceFunctionsTest, DefaultFrameRateJoinsTheListOnce) {
  AddCamera(u"Slow", Camera({{320, 240}}, 1333333));  // 7.5 frames per second
  AddCamera(u"Ntsc", Camera({{320, 240}}, 333667));   // 29.97
  double rate = 0;
  EXPECT_EQ(GetDeviceDefaultFrameRate(u"Slow", &rate), S_OK);
  // 10000000 / 1333333 is slightly more than 7.5, so the exact comparison also requires the rate
  // to be rounded.
  EXPECT_DOUBLE_EQ(rate, 7.5);
  EXPECT_EQ(GetDeviceDefaultFrameRate(u"Nothing", &rate), E_FAIL);

  std::list<double> slow, ntsc, pattern;
  EXPECT_EQ(GetFrameRateList(u"Slow", slow), S_OK);
  EXPECT_EQ(GetFrameRateList(u"Ntsc", ntsc), S_OK);
  EXPECT_EQ(GetFrameRateList(u"Test Pattern", pattern), S_OK);
  // Sixteen entries are the list without an addition: 29.97 is already in it and must not appear
  // twice, while 7.5 is new and makes seventeen.
  EXPECT_EQ(ntsc.size(), 16u);
  EXPECT_EQ(pattern.size(), 16u);
  ASSERT_EQ(slow.size(), 17u);
  const auto at = std::find(slow.begin(), slow.end(), 7.5);
  ASSERT_NE(at, slow.end());
  EXPECT_EQ(*std::prev(at), 8.0);
  EXPECT_EQ(*std::next(at), 6.0);
  // Walking backwards in ascending order means that the list itself descends, which is why 8
  // stands before 7.5 and 6 after it.
  EXPECT_TRUE(std::is_sorted(slow.rbegin(), slow.rend()));
}

TEST_F(DeviceFunctionsTest, SizesAppearOnceAndSorted) {
  // Two subtypes report the same sizes; 1000x500 is no standard size but a capability.
  AddCamera(u"Multi", Camera({{640, 480}, {1000, 500}, {320, 240}, {1280, 720}}, 333333,
                             {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_I420}));
  std::list<FrameSize> sizes;
  EXPECT_EQ(GetVideoDeviceCapabilities(u"Multi", sizes), S_OK);
  const std::list<FrameSize> expected{{320, 240}, {640, 480}, {1000, 500}, {1280, 720}};
  EXPECT_EQ(sizes, expected);

  // The list still holds four sizes from the call before, so finding it empty shows that a failed
  // call clears it too.
  EXPECT_EQ(GetVideoDeviceCapabilities(u"Nothing", sizes), E_FAIL);
  EXPECT_TRUE(sizes.empty());
}

TEST_F(DeviceFunctionsTest, SampleRatesFollowTheChannelCount) {
  AudioDeviceProfile stereoOnly;
  stereoOnly.rates = {44100};
  stereoOnly.channels = {2};
  AddMicrophone(u"Stereo Mic", stereoOnly);

  // Starts with a stale entry to show that the call replaces the contents. A channel count the
  // device lacks is a success with no rates, unlike an unknown device, which is E_FAIL.
  std::vector<std::int32_t> rates{1};
  EXPECT_EQ(GetAudioSampleRates(u"Stereo Mic", rates, 1), S_OK);
  EXPECT_TRUE(rates.empty());
  EXPECT_EQ(GetAudioSampleRates(u"Stereo Mic", rates, 2), S_OK);
  EXPECT_EQ(rates, (std::vector<std::int32_t>{44100}));
  EXPECT_EQ(GetAudioSampleRates(u"Test Tone", rates, 1), S_OK);
  EXPECT_EQ(rates, (std::vector<std::int32_t>{48000, 44100, 32000, 22050, 16000, 11025, 8000}));
  EXPECT_EQ(GetAudioSampleRates(u"Nothing", rates, 2), E_FAIL);

  EXPECT_EQ(HasAudioCapturePin(CLSID_AudioInputDeviceCategory, u"Stereo Mic"), S_OK);
  EXPECT_EQ(HasAudioCapturePin(CLSID_VideoInputDeviceCategory, u"Test Pattern"), E_FAIL);
}

class CaptureFormatTest : public DeviceFunctionsTest {
 protected:
  CaptureFormatTest() {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv());
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                     builder.ppv());
    builder->SetFiltergraph(graph);
  }
  // Takes the filter out of the graph while both are still alive, since the members are released
  // after this body. The filter is null when a test added none or binding failed.
  ~CaptureFormatTest() override {
    if (filter) graph->RemoveFilter(filter);
  }

  // Stores the filter in the fixture, where Current and the destructor look for it. The destructor
  // removes just that one, so a test should add a single filter.
  ComPtr<IBaseFilter> Add(REFCLSID category, const std::u16string& name) {
    EXPECT_EQ(FilterInstance(category, name, &filter.p()), S_OK);
    if (filter) graph->AddFilter(filter, u"SOURCE");
    return filter;
  }
  ComPtr<IGraphBuilder> graph;
  ComPtr<ICaptureGraphBuilder2> builder;
  ComPtr<IBaseFilter> filter;

  // The caller owns the returned media type and frees it with DeleteMediaType.
  AM_MEDIA_TYPE* Current() {
    ComPtr<IAMStreamConfig> config;
    builder->FindInterface(nullptr, nullptr, filter, IID_IAMStreamConfig, config.ppv());
    AM_MEDIA_TYPE* format = nullptr;
    config->GetFormat(&format);
    return format;
  }
};

TEST_F(CaptureFormatTest, VideoFormatIsTakenOrTheOldOneStays) {
  Add(CLSID_VideoInputDeviceCategory, u"Test Pattern");
  EXPECT_EQ(SetVideoCaptureFormat(builder, filter, MEDIASUBTYPE_YUY2, 320, 240, 15.0), S_OK);
  AM_MEDIA_TYPE* format = Current();
  EXPECT_EQ(format->subtype, MEDIASUBTYPE_YUY2);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(format), 320);
  // 10000000 / 15 is 666666.67, and the fraction is cut off.
  EXPECT_EQ(ryxcommon::DS::GetAvgTimePerFrame(format), 666666);
  ryxcommon::DS::DeleteMediaType(&format);

  // A size the device does not have is refused and the format stays.
  EXPECT_EQ(SetVideoCaptureFormat(builder, filter, MEDIASUBTYPE_YUY2, 333, 222, 15.0), VFW_E_INVALIDMEDIATYPE);
  // 120 frames per second would need an interval of 83333, and is refused just like the unknown
  // size above. The width read back afterwards is still 320, so neither attempt touched the format
  // set first.
  EXPECT_EQ(SetVideoCaptureFormat(builder, filter, MEDIASUBTYPE_I420, 640, 480, 120.0), VFW_E_INVALIDMEDIATYPE);
  format = Current();
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(format), 320);
  ryxcommon::DS::DeleteMediaType(&format);
  EXPECT_EQ(SetVideoCaptureFormat(builder, nullptr, MEDIASUBTYPE_YUY2, 320, 240, 15.0), E_FAIL);
}

TEST_F(CaptureFormatTest, AudioFormatFromTheCapabilitiesOrRefused) {
  Add(CLSID_AudioInputDeviceCategory, u"Test Tone");
  EXPECT_EQ(SetAudioCaptureFormat(builder, filter, 1, 22050, 16), S_OK);
  AM_MEDIA_TYPE* format = Current();
  // The wave header lies in the format block, so its fields are read before the media type is
  // deleted.
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(*format);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->nChannels, 1);
  EXPECT_EQ(wave->nSamplesPerSec, 22050u);
  ryxcommon::DS::DeleteMediaType(&format);
  EXPECT_EQ(SetAudioCaptureFormat(builder, filter, 2, 96000, 16), E_FAIL);
  EXPECT_EQ(SetAudioCaptureFormat(builder, filter, 2, 44100, 8), E_FAIL);

  ComPtr<IAMBufferNegotiation> negotiation;
  EXPECT_EQ(FindPinInterface(filter, negotiation.ppv(), MEDIATYPE_Audio, IID_IAMBufferNegotiation), S_OK);
  ComPtr<IAMCrossbar> crossbar;
  EXPECT_EQ(FindPinInterface(filter, crossbar.ppv(), MEDIATYPE_Audio, IID_IAMCrossbar), E_FAIL);
  // The same interface was found on the audio pin above; asking for a video pin fails because the
  // media type has to match as well.
  EXPECT_EQ(FindPinInterface(filter, negotiation.ppv(), MEDIATYPE_Video, IID_IAMBufferNegotiation), E_FAIL);
}

TEST_F(CaptureFormatTest, CrossbarCallsWithoutACrossbar) {
  Add(CLSID_VideoInputDeviceCategory, u"Test Pattern");
  // The starting value of -7 shows whether a failed query writes its result. A null filter must
  // give exactly E_FAIL, while for a filter without a crossbar any failure code will do.
  LONG video = -7, audio = -7;
  EXPECT_EQ(GetCrossbarRouting(builder, nullptr, &video, &audio), E_FAIL);
  EXPECT_EQ(SetCrossbarRouting(builder, nullptr, 0, 0), E_FAIL);
  EXPECT_TRUE(FAILED(GetCrossbarRouting(builder, filter, &video, &audio)));
  EXPECT_TRUE(FAILED(SetCrossbarRouting(builder, filter, 1, 1)));
  EXPECT_EQ(video, -7);
}

TEST_F(DeviceFunctionsTest, DvSignalModeReportsAFailedTransportQuery) {
  AddTransportCamera(u"Camcorder 525", S_OK, ED_TRANSBASIC_SIGNAL_525_60_SD);
  AddTransportCamera(u"Camcorder 625", S_OK, 5040);
  AddTransportCamera(u"Silent Camcorder", E_NOTIMPL, 0);
  int mode = -1;
  EXPECT_EQ(GetDvSignalMode(u"Camcorder 525", &mode), S_OK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(GetDvSignalMode(u"Camcorder 625", &mode), S_OK);
  EXPECT_EQ(mode, 1);
  // Set to a value that neither signal yields, so that a mode left alone by the failed query can
  // be told from one written again. The transport's own error code is passed on; a device without
  // the transport interface gives E_FAIL.
  mode = 7;
  EXPECT_EQ(GetDvSignalMode(u"Silent Camcorder", &mode), E_NOTIMPL);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(GetDvSignalMode(u"Test Pattern", &mode), E_FAIL);
  EXPECT_EQ(GetDvSignalMode(u"Nothing", &mode), E_FAIL);
  // Nothing here delivers DV.
  EXPECT_FALSE(IsDvDevice(u"Camcorder 525"));
  EXPECT_FALSE(IsDvDevice(u"Test Pattern"));
}

TEST_F(DeviceFunctionsTest, NoAacEncoderClassAndNoDisplayWarning) {
  // Zero is the answer with just the classes that the fixture registers.
  EXPECT_EQ(GetAacEncoderKind(), 0);
  EXPECT_TRUE(IsDisplayAccelerationSufficient());
}

}  // namespace
