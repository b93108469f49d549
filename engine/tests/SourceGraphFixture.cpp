#include "engine/tests/SourceGraphFixture.h"

#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"

namespace lvtest {

namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::u16string FilterName(IBaseFilter* filter) {
  FILTER_INFO info{};
  filter->QueryFilterInfo(&info);
  if (info.pGraph) info.pGraph->Release();
  return info.achName;
}

std::string PinName(IPin* pin) {
  PIN_INFO info{};
  pin->QueryPinInfo(&info);
  const std::string name = Narrow(info.pFilter ? FilterName(info.pFilter) : u"") + "." + Narrow(info.achName);
  if (info.pFilter) info.pFilter->Release();
  return name;
}

}  // namespace

VideoDeviceProfile CameraProfile(std::vector<GUID> subtypes, SIZE size, std::vector<REFERENCE_TIME> accepted) {
  VideoDeviceProfile profile;
  profile.subtypes = std::move(subtypes);
  profile.sizes = {size};
  profile.defaultSize = size;
  profile.minFrameInterval = 166666;
  profile.maxFrameInterval = 2500000;
  profile.defaultFrameInterval = accepted.empty() ? 333333 : accepted.front();
  profile.acceptedFrameIntervals = std::move(accepted);
  return profile;
}

AudioDeviceProfile MicrophoneProfile(std::vector<DWORD> rates, std::vector<WORD> channels) {
  AudioDeviceProfile profile;
  profile.defaultRate = rates.front();
  profile.defaultChannels = channels.front();
  profile.rates = std::move(rates);
  profile.channels = std::move(channels);
  return profile;
}

SourceGraphTest::SourceGraphTest() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(RegisterSystemClasses(), S_OK);
  EXPECT_EQ(RegisterCaptureDevices(), S_OK);
  CreateVendaroCore(&core, &sink);
  EXPECT_NE(core, nullptr);
  core->QueryInterface(uuidof<VDCore::ICoreSettings>(), control.ppv());
  EXPECT_EQ(core->Initialize(), S_OK);
  core->GetDefaultSettings(settings);
  settings.previewEnabled = true;
  settings.videoEnabled = true;
  settings.videoinfo.videodevice = u"Test Pattern";
  settings.videoinfo.captureWidth = 640;
  settings.videoinfo.captureHeight = 480;
  settings.videoinfo.frameRate = 30;
  settings.audioEnabled = true;
  settings.audiodevice = u"Test Tone";
  settings.sampleRate = 44100;
  settings.channels = 2;
}

SourceGraphTest::~SourceGraphTest() {
  if (control) {
    StopGraph();
    control.Reset();
  }
  DestroyVendaroCore(core);
  for (DWORD cookie : cookies_) RemoveCaptureDevice(cookie);
  CoUninitialize();
}

void SourceGraphTest::AddCamera(const std::u16string& name, const VideoDeviceProfile& profile) {
  cookies_.push_back(AddCaptureDevice(CLSID_VideoInputDeviceCategory, name, [profile](REFIID riid, void** ppv) {
    return TestPatternSource::CreateInstance(nullptr, riid, ppv, profile);
  }));
}

void SourceGraphTest::AddMicrophone(const std::u16string& name, const AudioDeviceProfile& profile) {
  cookies_.push_back(AddCaptureDevice(CLSID_AudioInputDeviceCategory, name, [profile](REFIID riid, void** ppv) {
    return TestToneSource::CreateInstance(nullptr, riid, ppv, profile);
  }));
}

BuildResult SourceGraphTest::Build(bool reportErrors) {
  core->SetSettings(settings);
  BuildResult result{E_FAIL, kUntouched, kUntouched};
  result.hr = core->BuildSourceGraph(reportErrors, &result.video, &result.audio);
  return result;
}

ComPtr<IBaseFilter> SourceGraphTest::Find(const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  control->FindFilter(name, &filter.p());
  return filter;
}

std::set<std::string> SourceGraphTest::Topology() {
  std::set<std::string> topology;
  IGraphBuilder* graph = nullptr;
  if (FAILED(control->GetGraphBuilder(&graph))) return topology;
  ComPtr<IEnumFilters> filters;
  graph->EnumFilters(&filters.p());
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter.p(), nullptr) == S_OK) {
    topology.insert(Narrow(FilterName(filter)));
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins.p());
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin.p(), nullptr) == S_OK) {
      PIN_DIRECTION direction;
      ComPtr<IPin> peer;
      if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
          SUCCEEDED(pin->ConnectedTo(&peer.p())))
        topology.insert(PinName(pin) + ">" + PinName(peer));
    }
  }
  return topology;
}

std::vector<std::string> SourceGraphTest::Names() {
  std::vector<std::string> names;
  for (const std::string& entry : Topology())
    if (entry.find('>') == std::string::npos) names.push_back(entry);
  return names;
}

std::vector<RecordedEvent> SourceGraphTest::EventsNamed(const std::u16string& name) {
  std::vector<RecordedEvent> found;
  for (const RecordedEvent& event : sink.Events())
    if (event.name == name) found.push_back(event);
  return found;
}

bool SourceGraphTest::HasDisplayLine(const std::u16string& text) {
  for (const RecordedEvent& event : EventsNamed(u"DisplayLog"))
    if (event.text1.find(text) != std::u16string::npos) return true;
  return false;
}

AM_MEDIA_TYPE* SourceGraphTest::SourceFormat() {
  ComPtr<IBaseFilter> source = Find(u"SOURCE");
  ComPtr<IPin> pin;
  ComPtr<IAMStreamConfig> config;
  AM_MEDIA_TYPE* type = nullptr;
  if (source && SUCCEEDED(source->FindPin(u"Capture", &pin.p())) &&
      SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, config.ppv())))
    config->GetFormat(&type);
  return type;
}

ComPtr<IMediaControl> SourceGraphTest::MediaControl() {
  IGraphBuilder* graph = nullptr;
  ComPtr<IMediaControl> media;
  if (SUCCEEDED(control->GetGraphBuilder(&graph))) graph->QueryInterface(IID_IMediaControl, media.ppv());
  return media;
}

HRESULT SourceGraphTest::Run() {
  ComPtr<IMediaControl> media = MediaControl();
  return media ? media->Run() : E_FAIL;
}

HRESULT SourceGraphTest::StopGraph() {
  ComPtr<IMediaControl> media = MediaControl();
  return media ? media->Stop() : E_FAIL;
}

}  // namespace lvtest
