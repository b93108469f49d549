/*
 * Builds a small DirectShow graph around the resize filter, from a scripted source to a recording
 * sink, and turns each sample that arrives into a plain Bundle that tests can compare. A test
 * configures the filter, connects input and sink, then calls RunFor, which runs the graph until
 * enough bundles are in. The sink's callback fills the list while the test's thread polls it, so
 * both go through one lock. The frame-rate controller can be put between filter and sink to check
 * that it lets go of the samples passed through it.
 */
#include "ResizeTestKit.h"

#include <random>

#include "media/filters/FilterResize.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/IFpsController.h"
#include "media/framework/InterfaceArray.h"

namespace lvtest {

namespace {

Picture ReadPicture(IMediaSample* sample) {
  Picture picture;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  picture.bytes.assign(data, data + sample->GetActualDataLength());
  sample->GetTime(&picture.start, &picture.stop);
  // S_FALSE is also a success code, so these flags are compared with S_OK itself.
  picture.syncPoint = sample->IsSyncPoint() == S_OK;
  picture.preroll = sample->IsPreroll() == S_OK;
  picture.discontinuity = sample->IsDiscontinuity() == S_OK;
  return picture;
}

Bundle ReadBundle(IMediaSample* sample) {
  Bundle bundle;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  bundle.length = sample->GetActualDataLength();
  sample->GetTime(&bundle.start, &bundle.stop);
  bundle.marked = InterfaceArray::HasReferenceFlag(data);
  // A sample of any other length is not an array; it is returned without slots or pictures, as
  // loading it could read beyond its data.
  if (bundle.length != LONG(sizeof(InterfaceArray))) return bundle;
  const InterfaceArray array = InterfaceArray::Load(data);
  bundle.count = array.count;
  // Bounded by the slots too, so a count that is too large still shows in the bundle but is not
  // used to read past the array.
  for (int i = 0; i < array.count && i < InterfaceArray::kSlots; ++i) {
    bundle.slots.push_back(array.samples[i]);
    bundle.pictures.push_back(ReadPicture(array.samples[i]));
  }
  return bundle;
}

}  // namespace

Bytes RandomFrame(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  // One and a half bytes per pixel, as in planar 4:2:0: 320x240 gives 115,200 bytes.
  Bytes frame(std::size_t(width) * height * 3 / 2);
  for (auto& b : frame) b = BYTE(rng());
  return frame;
}

ResizeRig::ResizeRig() {
  // Counted, so a picture left referenced keeps the filter alive and fails the fixture.
  EXPECT_EQ(ryxds::FilterResize::CreateInstance(&alive, nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
  filter->QueryInterface(IID_IResize, resize.ppv());
  Add(filter, u"Resize");
}

ResizeRig::~ResizeRig() {
  // The graph holds references to its filters, so it must go before the controller's last
  // reference can be checked.
  ReleaseGraph();
  if (fps) {
    EXPECT_TRUE(ReleaseLast(fps)) << "the frame-rate controller kept a sample";
  }
}

void ResizeRig::Configure(int streams, const std::vector<SIZE>& sizes) {
  EXPECT_EQ(resize->set_OutputStreams(streams), S_OK);
  // An empty list leaves the filter's own sizes in place.
  if (!sizes.empty()) {
    EXPECT_EQ(resize->set_size(int(sizes.size()), sizes.data()), S_OK);
  }
}

void ResizeRig::ConnectInput(const ryxcommon::DS::MediaType& type, std::vector<ScriptedSample> script,
                             DWORD intervalMs) {
  SourceSettings settings;
  settings.type = type;
  settings.intervalMs = intervalMs;
  source = TestSource::Create(&alive, settings);
  if (!script.empty()) source->SetScript(std::move(script), false);
  Add(ComPtr<IBaseFilter>(source.get()), u"Source");
  // ConnectDirect puts no converter in between, so the filter itself has to accept the type.
  EXPECT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(filter, u"Input"), nullptr), S_OK);
}

HRESULT ResizeRig::ConnectSink(bool throughFpsController, const AM_MEDIA_TYPE* type) {
  sink = RecordingSink::Create(&alive);
  sink->SetInspector([this](IMediaSample* sample) {
    // The sample is read before the lock is taken, so copying pictures does not hold up a test
    // that is polling.
    Bundle bundle = ReadBundle(sample);
    std::lock_guard<std::mutex> lock(m_lock);
    m_bundles.push_back(std::move(bundle));
  });
  Add(ComPtr<IBaseFilter>(sink.get()), u"Sink");
  if (!throughFpsController) return graph->ConnectDirect(Pin(filter, u"Output"), Pin(sink.get(), u"Input"), type);
  EXPECT_EQ(CreateInstance_FpsController(nullptr, IID_IBaseFilter, fps.ppv()), S_OK);
  ComPtr<ryxds::IFpsController> settings;
  fps->QueryInterface(IID_IFpsController, settings.ppv());
  EXPECT_EQ(settings->SetPassByReference(1), S_OK);
  Add(fps, u"FPS Controller Resize");
  const HRESULT hr = graph->ConnectDirect(Pin(filter, u"Output"), Pin(fps, u"Input"), type);
  // Returned rather than expected, so a test can also check that a type is refused.
  if (FAILED(hr)) return hr;
  return graph->ConnectDirect(Pin(fps, u"Output"), Pin(sink.get(), u"Input"), nullptr);
}

std::vector<Bundle> ResizeRig::RunFor(size_t count) {
  EXPECT_EQ(control->Run(), S_OK);
  EXPECT_TRUE(Within([&] { return Bundles().size() >= count; })) << Bundles().size() << " bundles";
  EXPECT_EQ(control->Stop(), S_OK);
  // Read again after the stop, so the result may hold more than `count` bundles.
  return Bundles();
}

std::vector<Bundle> ResizeRig::Bundles() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bundles;
}

}  // namespace lvtest
