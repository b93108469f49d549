/*
 * Sets up a COM apartment, the test capture devices and an engine for each test, and turns the
 * graph which that engine builds into data a test can compare. Build hands the test's settings to
 * the engine, and Find, Topology and Filters then read the result through the control interface.
 * Run waits for an event in the sink, because the outcome of a start arrives there. References
 * need care throughout: some tests check that a graph and its filters die with the engine, so a
 * single leaked reference in a helper would make them fail.
 */
#include "engine/tests/SourceGraphFixture.h"

#include "engine/tests/PreviewProbes.h"
#include "engine/tests/TestDeviceSettings.h"
#include "media/framework/GraphFunctions.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {

namespace {

// Cuts each UTF-16 unit down to one char, which keeps the text intact only for ASCII names such as
// those compared in these tests.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// QueryFilterInfo hands out a counted reference to the graph. It is released here, or each name
// read would keep the graph alive beyond its engine.
std::u16string FilterName(IBaseFilter* filter) {
  FILTER_INFO info{};
  filter->QueryFilterInfo(&info);
  if (info.pGraph) info.pGraph->Release();
  return info.achName;
}

// Gives "Filter.Pin". The owning filter comes with a reference of its own, which is released only
// after FilterName has used it.
std::string PinName(IPin* pin) {
  PIN_INFO info{};
  pin->QueryPinInfo(&info);
  const std::string name = Narrow(info.pFilter ? FilterName(info.pFilter) : u"") + "." + Narrow(info.achName);
  if (info.pFilter) info.pFilter->Release();
  return name;
}

}  // namespace

// Each line begins with a line break, so the text can be appended straight to a failure message,
// and an empty string means that nothing differs.
std::string Differences(const std::set<std::string>& topology, const std::set<std::string>& entries,
                        const std::set<std::string>& absent) {
  std::string text;
  for (const std::string& entry : entries)
    if (!topology.count(entry)) text += "\n  missing " + entry;
  for (const std::string& entry : absent)
    if (topology.count(entry)) text += "\n  unexpected " + entry;
  return text;
}

std::string Print(const std::set<std::string>& snapshot) {
  std::string text;
  for (const std::string& entry : snapshot) text += "\n  " + entry;
  return text;
}

VideoDeviceProfile CameraProfile(std::vector<GUID> subtypes, SIZE size, std::vector<REFERENCE_TIME> accepted) {
  VideoDeviceProfile profile;
  profile.subtypes = std::move(subtypes);
  profile.sizes = {size};
  profile.defaultSize = size;
  profile.minFrameInterval = 166666;
  profile.maxFrameInterval = 2500000;
  // Intervals count units of 100 ns, so 333333 is about 1/30 s. The first accepted interval
  // becomes the default, and it must be read before the list is moved away on the next line.
  profile.defaultFrameInterval = accepted.empty() ? 333333 : accepted.front();
  profile.acceptedFrameIntervals = std::move(accepted);
  return profile;
}

AudioDeviceProfile MicrophoneProfile(std::vector<DWORD> rates, std::vector<WORD> channels) {
  AudioDeviceProfile profile;
  // The first rate and the first channel count become the defaults, so neither list may be empty:
  // front() has no meaning on an empty vector. Both are read before the moves below.
  profile.defaultRate = rates.front();
  profile.defaultChannels = channels.front();
  profile.rates = std::move(rates);
  profile.channels = std::move(channels);
  return profile;
}

// The order matters: COM first, then the classes and devices, then the engine that uses them. The
// checks are EXPECTs because an ASSERT returns from its function and cannot be used in a
// constructor.
SourceGraphTest::SourceGraphTest() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(RegisterSystemClasses(), S_OK);
  EXPECT_EQ(RegisterCaptureDevices(), S_OK);
  CreateVendaroCore(&core, &sink);
  EXPECT_NE(core, nullptr);
  core->QueryInterface(uuidof<VDCore::ICoreSettings>(), control.ppv());
  EXPECT_EQ(core->Initialize(), S_OK);
  // Takes the engine's defaults first, then overwrites what the tests need; the other way round
  // the defaults would wipe the test devices out again.
  core->GetDefaultSettings(settings);
  settings.previewEnabled = true;
  UseTestDevices(settings, 640, 480, 30);
}

// The control pointer is already null when ExpectDestroyFreesEveryFilter has run, and then there
// is no graph left to stop. Otherwise it is released before the engine goes, and COM is closed
// last, after the devices are removed.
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
  // The profile is captured by value because the factory runs later, when the device is opened,
  // and the caller's object may be gone by then.
  cookies_.push_back(AddCaptureDevice(CLSID_VideoInputDeviceCategory, name, [profile](REFIID riid, void** ppv) {
    return TestPatternSource::CreateInstance(nullptr, riid, ppv, profile);
  }));
}

void SourceGraphTest::AddMicrophone(const std::u16string& name, const AudioDeviceProfile& profile) {
  cookies_.push_back(AddCaptureDevice(CLSID_AudioInputDeviceCategory, name, [profile](REFIID riid, void** ppv) {
    return TestToneSource::CreateInstance(nullptr, riid, ppv, profile);
  }));
}

void SourceGraphTest::AddCamera(const std::u16string& name, CaptureFilterFactory create) {
  cookies_.push_back(AddCaptureDevice(CLSID_VideoInputDeviceCategory, name, std::move(create)));
}

void SourceGraphTest::AddMicrophone(const std::u16string& name, CaptureFilterFactory create) {
  cookies_.push_back(AddCaptureDevice(CLSID_AudioInputDeviceCategory, name, std::move(create)));
}

void SourceGraphTest::AddDvCamera(const std::u16string& name, const DvTestSettings& dv) {
  cookies_.push_back(AddCaptureDevice(CLSID_VideoInputDeviceCategory, name, [dv](REFIID riid, void** ppv) {
    // The local pointer gives up its reference on return, so the caller is left with the one that
    // QueryInterface added.
    ComPtr<IBaseFilter> device = DvTestCapture::Create(dv);
    return device ? device->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
  }));
}

BuildResult SourceGraphTest::Build(bool reportErrors) {
  // Passes the settings on at each build, so a test can change the member between builds without
  // telling the engine itself.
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
  // A filter goes in by its name even when nothing is connected to it. Connections are taken from
  // output pins only, so each appears once, as upstream to downstream; an unconnected pin fails
  // ConnectedTo and is passed over.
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
  // The pointer stays null when the filter, the pin or its interface is missing. A type that
  // GetFormat returns is the caller's to free.
  ComPtr<IBaseFilter> source = Find(u"SOURCE");
  ComPtr<IPin> pin;
  ComPtr<IAMStreamConfig> config;
  AM_MEDIA_TYPE* type = nullptr;
  if (source && SUCCEEDED(source->FindPin(u"Capture", &pin.p())) &&
      SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, config.ppv())))
    config->GetFormat(&type);
  return type;
}

HRESULT SourceGraphTest::Run() {
  const auto runEvents = [this] {
    return EventsNamed(u"Graph.Run.Success").size() + EventsNamed(u"Graph.Run.Failed").size();
  };
  // Counts the events already there, so Run needs no cleared sink. With one earlier success, a new
  // failure raises the total from 1 to 2 but leaves the successes at 1, and the answer is E_FAIL.
  const std::size_t before = runEvents();
  const std::size_t succeeded = EventsNamed(u"Graph.Run.Success").size();
  const HRESULT hr = core->Start();
  if (FAILED(hr)) return hr;
  if (!Within([&] { return runEvents() > before; })) return E_FAIL;
  return EventsNamed(u"Graph.Run.Success").size() > succeeded ? S_OK : E_FAIL;
}

HRESULT SourceGraphTest::StopGraph() { return core->Stop(); }

std::vector<ComPtr<IBaseFilter>> SourceGraphTest::Filters() {
  std::vector<ComPtr<IBaseFilter>> filters;
  IGraphBuilder* graph = nullptr;
  if (FAILED(control->GetGraphBuilder(&graph))) return filters;
  ComPtr<IEnumFilters> list;
  graph->EnumFilters(&list.p());
  ComPtr<IBaseFilter> filter;
  while (list->Next(1, &filter.p(), nullptr) == S_OK) filters.push_back(filter);
  return filters;
}

SampleRecorder* SourceGraphTest::RecordAudioTee() {
  // This pointer carries no reference. After the return the graph's hold on the filter keeps the
  // recorder alive, so the pointer is good only until the next build or the engine's end.
  SampleRecorder* samples = nullptr;
  ComPtr<IBaseFilter> recorder = SampleRecorder::Create(&samples);
  IGraphBuilder* graph = nullptr;
  if (FAILED(control->GetGraphBuilder(&graph)) || FAILED(graph->AddFilter(recorder, u"Recorder")) ||
      FAILED(ConnectDirect(graph, Find(u"Audio Tee"), recorder)))
    return nullptr;
  return samples;
}

std::vector<ComPtr<FrameRecorder>> SourceGraphTest::RecordRenderers(const std::vector<const char16_t*>& names) {
  std::vector<ComPtr<FrameRecorder>> recorders;
  for (const char16_t* name : names) recorders.push_back(Record(Find(name)));
  return recorders;
}

void SourceGraphTest::StopRecordingRenderers(const std::vector<const char16_t*>& names) {
  for (const char16_t* name : names) StopRecording(Find(name));
}

// The references are taken first, and the control pointer is let go before the engine is
// destroyed. After that the test's reference has to be the last one on each filter. The engine
// pointer is cleared so that the destructor does not pass on a dead one.
void SourceGraphTest::ExpectDestroyFreesEveryFilter(std::size_t filters) {
  std::vector<ComPtr<IBaseFilter>> held = Filters();
  ASSERT_EQ(held.size(), filters);
  control.Reset();
  DestroyVendaroCore(core);
  core = nullptr;
  for (ComPtr<IBaseFilter>& kept : held) EXPECT_TRUE(ReleaseLast(kept)) << "a filter outlived the engine";
}

}  // namespace lvtest
