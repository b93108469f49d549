/*
 * Tests the media grabber filter through its COM interfaces: creation, pin lookup, type checks on
 * connection, the timecode step on each sample, and state changes. The fixture creates a new
 * filter per test and plays the upstream side with a stub pin, so samples are pushed straight into
 * an input's Receive. A simulated DV device supplies the timecodes and a recording sink stands
 * behind the output. The order matters throughout: connections are made and broken while the
 * filter is stopped, and the input is connected before the output, which takes its type from
 * there.
 */
#include "timecode/tidereel/MediaGrabberFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/framework/MediaType.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/testsupport/DvTestCapture.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "media/framework/tests/CountingAllocator.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"

namespace {

using ryxcommon::DS::MediaType;
using ryxcommon::DS::MediaTypeRecord;

// Filled by Record, a bare function pointer to the filter, and emptied by the fixture's
// constructor.
std::vector<std::vector<BYTE>> g_digits;
std::vector<REFERENCE_TIME> g_starts;
void Record(const REFERENCE_TIME* start, const BYTE digits[8]) {
  g_starts.push_back(*start);
  // The array parameter is really a pointer, so the length 8 is spelled out. The digits are copied
  // because the test looks at them after the call.
  g_digits.emplace_back(digits, digits + 8);
}

MediaType VideoType(DWORD biSize = sizeof(BITMAPINFOHEADER), ULONG formatSize = sizeof(VIDEOINFOHEADER)) {
  MediaType type(MediaTypeRecord{MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, formatSize, TRUE});
  // A block shorter than the header is left unfilled, so the 87-byte case does not write past its
  // end.
  if (formatSize >= sizeof(VIDEOINFOHEADER)) {
    auto* video = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
    video->bmiHeader.biSize = biSize;
    video->bmiHeader.biWidth = 320;
  }
  // YUY2 takes two bytes a pixel, so a 320 by 240 picture is 153600 bytes.
  type.lSampleSize = 320 * 240 * 2;
  return type;
}

// A pin that only stands for the upstream side of a connection.
class Upstream : public IPin {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IPin ? static_cast<IPin*>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    // A successful query hands out a reference, which the receiver has to release.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  // Counts without deleting, because the object is a member of the fixture.
  ULONG Release() override { return --references; }
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT ConnectedTo(IPin**) override { return E_NOTIMPL; }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT QueryDirection(PIN_DIRECTION* direction) override {
    *direction = PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // Starts at 0 rather than 1, so the number is exactly what others hold; a test can check that it
  // returns to 0.
  ULONG references = 0;
};

// Owns the filter and the stub pin and offers short helpers for reaching pins, making samples and
// setting up the timecode step.
class MediaGrabberTest : public ::testing::Test {
 public:
  MediaGrabberTest() {
    EXPECT_EQ(MediaGrabberCreateInstance(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    grabber = static_cast<MediaGrabber::Filter*>(filter.get());
    g_digits.clear();
    g_starts.clear();
  }
  // Stopping comes first because the pins refuse to disconnect otherwise. The pins must let go of
  // upstream here: members are destroyed in reverse order, so upstream goes before the filter
  // does. A test that ended early is tidied up the same way.
  ~MediaGrabberTest() override {
    filter->Stop();
    for (LPCWSTR id : {u"Output", u"Input", u"Input2"}) Pin(id)->Disconnect();
  }

  // An unknown id yields an empty pointer.
  ComPtr<IPin> Pin(LPCWSTR id) {
    ComPtr<IPin> pin;
    filter->FindPin(id, &pin.p());
    return pin;
  }
  ComPtr<IMemInputPin> Mem(LPCWSTR id) {
    ComPtr<IMemInputPin> mem;
    Pin(id)->QueryInterface(&mem.p());
    return mem;
  }
  // A sample from the pin's own allocator, stamped with the times.
  ComPtr<IMediaSample> Sample(LPCWSTR id, REFERENCE_TIME start, bool timed = true) {
    ComPtr<IMemAllocator> allocator;
    Mem(id)->GetAllocator(&allocator.p());
    // Two buffers let a test hold two samples at once, as the ReceiveMultiple step does; GetBuffer
    // waits while none is free.
    ALLOCATOR_PROPERTIES wanted{2, 1024, 1, 0}, actual{};
    allocator->SetProperties(&wanted, &actual);
    // Properties are set before the commit and buffers are handed out after it, as the allocator
    // interface demands.
    allocator->Commit();
    ComPtr<IMediaSample> sample;
    allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0);
    REFERENCE_TIME stop = start + 1;
    // Without this call the sample carries no time, which the zero-start case needs.
    if (timed) sample->SetTime(&start, &stop);
    // Keeps the allocator referenced until the fixture goes, so it outlasts the samples a test
    // takes from it.
    allocators.push_back(allocator);
    return sample;
  }
  // Call it from a test before samples are expected to produce digits. A failed ASSERT in here
  // leaves the helper, not the calling test.
  void SetTimecode(IUnknown* device) {
    ComPtr<MediaGrabber::ITCSettings> settings;
    ASSERT_EQ(filter->QueryInterface(&settings.p()), S_OK);
    ComPtr<IAMTimecodeReader> reader;
    ASSERT_EQ(device->QueryInterface(&reader.p()), S_OK);
    // Detach passes the reference on to the settings object instead of releasing it here.
    ASSERT_EQ(settings->SetTimecodeReader(reader.Detach()), S_OK);
    ASSERT_EQ(settings->SetSampleCallback(&Record), S_OK);
  }

  // Declared first and therefore destroyed last, after the stub pin and the allocators.
  ComPtr<IBaseFilter> filter;
  MediaGrabber::Filter* grabber = nullptr;
  Upstream upstream;
  std::vector<ComPtr<IMemAllocator>> allocators;
};

TEST_F(MediaGrabberTest, AnswersItsInterfacesAndPins) {
  CLSID classId{};
  EXPECT_EQ(filter->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, MediaGrabber::CLSID_MediaGrabber);
  struct Interface {
    IID iid;
    HRESULT result;
  };
  for (const Interface& i : {Interface{IID_IMediaFilter, S_OK}, Interface{IID_IPersist, S_OK},
                             Interface{uuidof<MediaGrabber::ITCSettings>(), S_OK},
                             Interface{IID_IMemInputPin, E_NOINTERFACE}}) {
    // A non-null start value, so the null check after a refused query means something.
    void* out = &out;
    EXPECT_EQ(filter->QueryInterface(i.iid, &out), i.result);
    // The query added a reference that has to be given back.
    if (SUCCEEDED(i.result)) static_cast<IUnknown*>(out)->Release();
    else EXPECT_EQ(out, nullptr);
  }

  struct Find {
    LPCWSTR id;
    HRESULT result;
  };
  // Ids are matched exactly: a lower-case "input" and a number both find nothing.
  for (const Find& f : {Find{u"Input", S_OK}, Find{u"Input2", S_OK}, Find{u"Output", S_OK},
                        Find{u"input", VFW_E_NOT_FOUND}, Find{u"1", VFW_E_NOT_FOUND}}) {
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(f.id, &pin.p()), f.result);
    EXPECT_EQ(pin.get() != nullptr, f.result == S_OK);
  }

  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(&pins.p()), S_OK);
  IPin* batch[4] = {};
  ULONG fetched = 0;
  EXPECT_EQ(pins->Next(0, batch, &fetched), E_INVALIDARG);
  // Asking for four when three exist gives S_FALSE with the three that were there; asking for none
  // is an error.
  EXPECT_EQ(pins->Next(4, batch, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  // The output sits between the two inputs in the enumeration.
  const LPCWSTR order[] = {u"Input", u"Output", u"Input2"};
  for (int i = 0; i < 3; ++i) {
    // The same pin object must come from the enumerator and from FindPin. The enumerator's
    // reference is then released by hand.
    EXPECT_EQ(batch[i], Pin(order[i]).get());
    batch[i]->Release();
  }
}

TEST_F(MediaGrabberTest, CreationRule) {
  void* out = &out;
  // A non-null outer object asks for aggregation, which is refused. The stub merely serves as a
  // non-null pointer.
  EXPECT_EQ(MediaGrabberCreateInstance(reinterpret_cast<IUnknown*>(&upstream), IID_IBaseFilter, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  out = &out;
  // A pin interface is not something the filter itself answers.
  EXPECT_EQ(MediaGrabberCreateInstance(nullptr, IID_IPin, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(MediaGrabberTest, InputTypesAreCheckedOnConnection) {
  struct Case {
    const char* name;
    LPCWSTR pin;
    MediaType type;
    HRESULT accept;
    HRESULT connect;
  };
  // The sizes sit one byte under the limits: 87 against 88 for video, 31 against 32 for DV. The
  // 41-byte bitmap header passes QueryAccept, which looks at the kind and size of the format
  // block, and is turned down when the connection is made.
  const Case cases[] = {
      {"video", u"Input", VideoType(), S_OK, S_OK},
      {"bitmap header of 41 bytes", u"Input", VideoType(41), S_OK, VFW_E_TYPE_NOT_ACCEPTED},
      {"87-byte video format", u"Input", VideoType(40, 87), S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},
      {"DV on the video input", u"Input", lvtest::DvMediaType(), S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},
      {"DV", u"Input2", lvtest::DvMediaType(), S_OK, S_OK},
      {"video on the DV input", u"Input2", VideoType(), S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},
      {"31-byte DV format", u"Input2",
       MediaType(MediaTypeRecord{MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, 31, TRUE}), S_FALSE,
       VFW_E_TYPE_NOT_ACCEPTED},
  };
  for (const Case& c : cases) {
    ComPtr<IPin> pin = Pin(c.pin);
    EXPECT_EQ(pin->QueryAccept(&c.type), c.accept) << c.name;
    EXPECT_EQ(pin->ReceiveConnection(&upstream, &c.type), c.connect) << c.name;
    AM_MEDIA_TYPE held{};
    const HRESULT hr = pin->ConnectionMediaType(&held);
    // A refused connection must leave the pin without a type.
    EXPECT_EQ(hr, c.connect == S_OK ? S_OK : VFW_E_NOT_CONNECTED) << c.name;
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(held.majortype, c.type.majortype);
      // The view makes this a comparison of text, not of pointers.
      EXPECT_EQ(held.cbFormat, c.pin == std::u16string_view(u"Input") ? 88u : 32u);
      // ConnectionMediaType returned a copy, so its format block is freed here.
      ryxcommon::DS::FreeMediaType(&held);
      // The output offers the input's type while it is unconnected.
      AM_MEDIA_TYPE output{};
      ASSERT_EQ(Pin(u"Output")->ConnectionMediaType(&output), S_OK);
      EXPECT_EQ(output.majortype, c.type.majortype);
      ryxcommon::DS::FreeMediaType(&output);
      EXPECT_EQ(pin->ReceiveConnection(&upstream, &c.type), E_NOTIMPL) << "the same connector again";
      // Frees the pin for the next row that uses it.
      EXPECT_EQ(pin->Disconnect(), S_OK);
    }
  }
  // Neither the refused nor the ended connections may keep a reference to the stub.
  EXPECT_EQ(upstream.references, 0u);
}

TEST_F(MediaGrabberTest, ReceiveRunsTheTimecodeStepAndPassesTheSampleOn) {
  lvtest::DvTestSettings settings;
  // Two digits to a byte, lowest first: 0x12345607 arrives as 7, 0, 6, 5, 4, 3, 2, 1.
  settings.timecodes = {0x12345607};
  lvtest::DvTestCapture* device = nullptr;
  ComPtr<IBaseFilter> capture = lvtest::DvTestCapture::Create(settings, &device);
  const MediaType dv = lvtest::DvMediaType();
  // The DV input is connected before samples are sent and before the output connects below.
  ASSERT_EQ(Pin(u"Input2")->ReceiveConnection(&upstream, &dv), S_OK);

  // No reader and no function yet: the sample passes without a step.
  EXPECT_EQ(Mem(u"Input2")->Receive(Sample(u"Input2", 10)), S_FALSE);
  EXPECT_TRUE(g_digits.empty());

  SetTimecode(capture);
  EXPECT_EQ(Mem(u"Input2")->Receive(Sample(u"Input2", 10)), S_FALSE) << "output unconnected";
  ASSERT_EQ(g_digits.size(), 1u);
  EXPECT_EQ(g_digits[0], (std::vector<BYTE>{7, 0, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(g_starts[0], 10);
  // Shows which mode the grabber asked the device for.
  EXPECT_EQ(device->LastFlags(), ED_DEVCAP_TIMECODE_READ);

  // A sample without a time reports 0.
  EXPECT_EQ(Mem(u"Input2")->Receive(Sample(u"Input2", 10, false)), S_FALSE);
  ASSERT_EQ(g_starts.size(), 2u);
  EXPECT_EQ(g_starts[1], 0);

  device->FailTimecode(true);
  EXPECT_EQ(Mem(u"Input2")->Receive(Sample(u"Input2", 20)), S_FALSE);
  // The count stays at the two from before, and the sample is still taken with the same result.
  EXPECT_EQ(g_digits.size(), 2u) << "a failed read calls nothing";
  device->FailTimecode(false);

  LONG alive = 0;
  ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(&alive);
  ComPtr<IPin> sinkPin;
  sink->FindPin(u"Input", &sinkPin.p());
  // Has to come before Run, since Connect refuses unless the filter is stopped.
  ASSERT_EQ(Pin(u"Output")->Connect(sinkPin, nullptr), S_OK);
  ASSERT_EQ(filter->Run(0), S_OK);
  ASSERT_EQ(sink->Run(0), S_OK);
  // ReceiveMultiple takes an array of plain pointers, so the references are detached here and
  // released by hand after the call.
  IMediaSample* samples[] = {Sample(u"Input2", 30).Detach(), Sample(u"Input2", 40).Detach()};
  LONG done = -1;
  // S_OK instead of the earlier S_FALSE, because the output now has a pin behind it.
  EXPECT_EQ(Mem(u"Input2")->ReceiveMultiple(samples, 2, &done), S_OK);
  EXPECT_EQ(done, 2);
  for (IMediaSample* sample : samples) sample->Release();
  sink->Stop();
  const std::vector<lvtest::ReceivedSample> received = sink->Received();
  ASSERT_EQ(received.size(), 2u);
  // Samples reach the sink in the order of the array, with their times intact.
  EXPECT_EQ(received[0].start, 30);
  EXPECT_EQ(received[1].start, 40);
  EXPECT_EQ(g_starts.back(), 40);
  EXPECT_EQ(Mem(u"Input2")->Receive(nullptr), E_POINTER);
  filter->Stop();
  Pin(u"Output")->Disconnect();
  // Disconnecting the output does not tell its partner, so the sink's pin is disconnected
  // separately.
  sinkPin->Disconnect();
}

TEST_F(MediaGrabberTest, StatesCommitTheOutputAllocatorOnce) {
  const MediaType dv = lvtest::DvMediaType();
  ASSERT_EQ(Pin(u"Input2")->ReceiveConnection(&upstream, &dv), S_OK);
  // Declared before the sink so that it outlives it.
  CountingAllocator allocator;
  LONG alive = 0;
  ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(&alive);
  // Outpin::Connect prefers the downstream pin's allocator, so the commits and decommits are
  // counted on this one.
  sink->OfferAllocator(&allocator);
  ComPtr<IPin> sinkPin;
  sink->FindPin(u"Input", &sinkPin.p());
  // An offered type must match what the connected input carries.
  const MediaType video = VideoType();
  // Refused before the sink is asked, so the next attempt starts clean.
  EXPECT_EQ(Pin(u"Output")->Connect(sinkPin, &video), VFW_E_TYPE_NOT_ACCEPTED);
  ASSERT_EQ(Pin(u"Output")->Connect(sinkPin, &dv), S_OK);
  EXPECT_EQ(Pin(u"Output")->Connect(sinkPin, &dv), VFW_E_ALREADY_CONNECTED);
  // These are the minimums Connect applies: one buffer, the type's sample size, and an alignment
  // of 2.
  EXPECT_EQ(allocator.requested.cBuffers, 1);
  EXPECT_EQ(allocator.requested.cbBuffer, dv.lSampleSize);
  EXPECT_EQ(allocator.requested.cbAlign, 2);

  EXPECT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(filter->Pause(), S_OK);
  // The second Pause finds the filter already paused and must not commit again.
  EXPECT_EQ(allocator.commits, 1);
  EXPECT_EQ(filter->Run(0), S_OK);
  EXPECT_EQ(allocator.commits, 1) << "running from paused does not commit";
  FILTER_STATE state;
  EXPECT_EQ(filter->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);

  // No connection change while running.
  const MediaType videoType = VideoType();
  // The state is what refuses here: Input itself is unconnected and the type is a good one.
  EXPECT_EQ(Pin(u"Input")->ReceiveConnection(&upstream, &videoType), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Pin(u"Input2")->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Pin(u"Output")->Disconnect(), VFW_E_NOT_STOPPED);

  EXPECT_EQ(filter->Stop(), S_OK);
  EXPECT_EQ(allocator.decommits, 1);
  // The DV input stays connected: the output can connect again at once.
  EXPECT_EQ(Pin(u"Output")->Disconnect(), S_OK);
  // With no connection left, the second call answers S_FALSE.
  EXPECT_EQ(Pin(u"Output")->Disconnect(), S_FALSE);
  sinkPin->Disconnect();
  // No type is offered, so this relies on the output still having the DV input's type.
  ASSERT_EQ(Pin(u"Output")->Connect(sinkPin, nullptr), S_OK);
  // Also drops the output's reference to the local allocator before the test ends.
  EXPECT_EQ(Pin(u"Output")->Disconnect(), S_OK);
  sinkPin->Disconnect();
}

TEST_F(MediaGrabberTest, OutputHasNoSeekingFormatsOrPages) {
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(Pin(u"Output")->QueryInterface(&seeking.p()), S_OK);
  LONGLONG position = 0;
  EXPECT_EQ(seeking->GetCurrentPosition(&position), VFW_E_WRONG_STATE);
  EXPECT_EQ(seeking->SetRate(1.0), VFW_E_WRONG_STATE);

  ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(Pin(u"Output")->QueryInterface(&config.p()), S_OK);
  // Values the call would not return, so the zeros below show that both were written.
  int count = -1, size = -1;
  EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(size, 0);
  // Just a non-null marker that is not followed; the call has to replace it with null.
  AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(&count);
  EXPECT_TRUE(FAILED(config->GetFormat(&type)));
  EXPECT_EQ(type, nullptr);
  type = reinterpret_cast<AM_MEDIA_TYPE*>(&count);
  EXPECT_TRUE(FAILED(config->GetStreamCaps(0, &type, nullptr)));
  EXPECT_EQ(type, nullptr);

  for (LPCWSTR id : {u"Input", u"Input2", u"Output"}) {
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(Pin(id)->QueryInterface(&pages.p()), S_OK);
    // Starts with a false count and pointer, so an empty list has to be written even though the
    // call fails.
    CAUUID list{5, reinterpret_cast<GUID*>(&count)};
    EXPECT_TRUE(FAILED(pages->GetPages(&list)));
    EXPECT_EQ(list.cElems, 0u);
    EXPECT_EQ(list.pElems, nullptr);
  }
  EXPECT_EQ(Pin(u"Output")->EndOfStream(), E_UNEXPECTED);
  // An input passes the end of the stream on, so it reports the missing downstream connection,
  // whereas the output rejects the call itself.
  EXPECT_EQ(Pin(u"Input")->EndOfStream(), VFW_E_NOT_CONNECTED);
  // An input does not start a connection and an output does not receive one.
  EXPECT_EQ(Pin(u"Input")->Connect(&upstream, nullptr), E_UNEXPECTED);
  EXPECT_EQ(Pin(u"Output")->ReceiveConnection(&upstream, nullptr), E_UNEXPECTED);
}

}  // namespace
