// The filter object: creation and aggregation, the pins and their enumerators, the connection
// points, the seeking it forwards upstream, and the allocator hooks of its inputs.
#include "flvmuxlib/Filter.h"

#include <gtest/gtest.h>

#include "MuxTestKit.h"
#include "platform/com/TaskMemory.h"

namespace lvtest {
namespace {

using RyxFlvSDK::IAllocatorNotifySink;
using RyxFlvSDK::IFlvMuxNotifySink;

// An upstream pin that only answers IMediaSeeking and writes down the seeking calls it gets.
class SeekingPin final : public IPin, public IMediaSeeking {
 public:
  // Both upstream pins of a test write to the same list, so it also shows the order of calls
  // between them, and the name tells them apart.
  SeekingPin(const char* name, std::vector<std::string>* calls) : m_name(name), m_calls(calls) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
      *ppv = static_cast<IPin*>(this);
    } else if (riid == IID_IMediaSeeking) {
      *ppv = static_cast<IMediaSeeking*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // The counts are fixed because the pin lives on the test's stack and must not be deleted by a
  // Release. For the same reason QueryInterface takes no reference, and the test has to disconnect
  // the pin before it goes out of scope.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // The tests connect by calling ReceiveConnection on the multiplexer's input with this pin as the
  // argument. That succeeds although the methods of IPin itself answer E_NOTIMPL here.
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT ConnectedTo(IPin**) override { return E_NOTIMPL; }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
  HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT EndOfStream() override { return E_NOTIMPL; }
  HRESULT BeginFlush() override { return E_NOTIMPL; }
  HRESULT EndFlush() override { return E_NOTIMPL; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

  HRESULT GetCapabilities(DWORD* capabilities) override {
    Note("GetCapabilities");
    *capabilities = AM_SEEKING_CanSeekAbsolute;
    return S_OK;
  }
  // From here on the simple calls ignore their arguments and log just their names, so a test may
  // pass null, as it does for GetDuration.
  HRESULT CheckCapabilities(DWORD*) override { return Note("CheckCapabilities"); }
  HRESULT IsFormatSupported(const GUID*) override { return Note("IsFormatSupported"); }
  HRESULT QueryPreferredFormat(GUID*) override { return Note("QueryPreferredFormat"); }
  HRESULT GetTimeFormat(GUID*) override { return Note("GetTimeFormat"); }
  HRESULT IsUsingTimeFormat(const GUID*) override { return Note("IsUsingTimeFormat"); }
  HRESULT SetTimeFormat(const GUID*) override { return Note("SetTimeFormat"); }
  HRESULT GetDuration(LONGLONG*) override { return Note("GetDuration"); }
  HRESULT GetStopPosition(LONGLONG*) override { return Note("GetStopPosition"); }
  HRESULT GetCurrentPosition(LONGLONG*) override { return Note("GetCurrentPosition"); }
  HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return Note("Convert"); }
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
    // Logged before the position is changed, so the entry shows what was received: 100 goes into
    // the list while 95 goes back to the caller.
    Note("SetPositions " + std::to_string(*current) + " " + std::to_string(currentFlags) + " " +
         std::to_string(*stop) + " " + std::to_string(stopFlags));
    // The upstream settles on a key frame a little earlier.
    if (currentFlags & AM_SEEKING_ReturnTime) *current -= 5;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG*, LONGLONG*) override { return Note("GetPositions"); }
  HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return Note("GetAvailable"); }
  HRESULT SetRate(double) override { return Note("SetRate"); }
  HRESULT GetRate(double*) override { return Note("GetRate"); }
  HRESULT GetPreroll(LONGLONG*) override { return Note("GetPreroll"); }

 private:
  HRESULT Note(const std::string& call) {
    m_calls->push_back(m_name + " " + call);
    return S_OK;
  }
  std::string m_name;
  std::vector<std::string>* m_calls;
};

// An allocator sink that writes down the hooks it hears, and throws on the first one when asked.
class AllocatorSink final : public IAllocatorNotifySink {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == uuidof<IAllocatorNotifySink>()) {
      *ppv = static_cast<IAllocatorNotifySink*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts again, as the sink is a local of the test. It must be unadvised before it is
  // destroyed.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  void OnNoBuffer() override { Note("NoBuffer"); }
  void OnNewMaximum(long maximum, long count) override {
    Note("NewMaximum " + std::to_string(maximum) + " " + std::to_string(count));
  }
  void OnWaitBegin(long inUse) override { Note("WaitBegin " + std::to_string(inUse)); }
  void OnWaitEnd() override { Note("WaitEnd"); }
  void OnGrow(long count) override { Note("Grow " + std::to_string(count)); }

  std::vector<std::string> heard;
  bool throws = false;

 private:
  void Note(const std::string& what) {
    // Recorded before the throw, so a hook that ends in an exception still shows up in the list.
    heard.push_back(what);
    if (throws) throw std::runtime_error(what);
  }
};

TEST(FlvMuxFilter, AggregationAsksForIUnknownOnly) {
  NotifySink outer;
  // Starts as a non-null value so that the check below proves the failed call cleared it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(FlvMuxCreateInstance(&outer, IID_IBaseFilter, &object), E_INVALIDARG);
  EXPECT_EQ(object, nullptr);
  ComPtr<IUnknown> inner;
  ASSERT_EQ(FlvMuxCreateInstance(&outer, IID_IUnknown, inner.ppv()), S_OK);
  ComPtr<IBaseFilter> filter;
  // The inner IUnknown is the way to the filter's other interfaces when it is aggregated. It
  // refuses IPin, which belongs to the pins and not to the filter.
  EXPECT_EQ(inner->QueryInterface(IID_IBaseFilter, filter.ppv()), S_OK);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(inner->QueryInterface(IID_IPin, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST(FlvMuxFilter, AnswersItsInterfaces) {
  ComPtr<IBaseFilter> mux = CreateMux();
  for (REFIID iid : {IID_IMediaFilter, IID_IPersist, IID_ISpecifyPropertyPages, IID_IMediaSeeking,
                     uuidof<RyxFlvSDK::IFlvMetaData>()}) {
    ComPtr<IUnknown> itf;
    EXPECT_EQ(mux->QueryInterface(iid, itf.ppv()), S_OK);
  }
  CLSID clsid{};
  mux->GetClassID(&clsid);
  EXPECT_EQ(clsid, RyxFlvMux::CLSID_FlvMux);
  // A non-null start value again: a method that is not implemented must still clear its output.
  LPWSTR vendor = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(mux->QueryVendorInfo(&vendor), E_NOTIMPL);
  EXPECT_EQ(vendor, nullptr);
  CAUUID pages{};
  ComPtr<ISpecifyPropertyPages> specify;
  Pin(mux, u"video")->QueryInterface(IID_ISpecifyPropertyPages, specify.ppv());
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  EXPECT_EQ(pages.cElems, 2u);
  EXPECT_EQ(pages.pElems[1], RyxFlvMux::CLSID_FlvMuxInputAllocatorPage);
  // The page array was allocated for the caller by GetPages and is freed with the COM task
  // allocator.
  CoTaskMemFree(pages.pElems);
}

TEST(FlvMuxFilter, PinsAreFoundByTheirExactIds) {
  ComPtr<IBaseFilter> mux = CreateMux();
  ComPtr<IPin> pin;
  // The ids are compared with case: "Video" finds nothing, although "video" names an input, and
  // the output pointer is cleared.
  EXPECT_EQ(mux->FindPin(u"Video", &pin.p()), VFW_E_NOT_FOUND);
  EXPECT_EQ(pin.get(), nullptr);
  ASSERT_EQ(mux->FindPin(u"stream", &pin.p()), S_OK);
  PIN_DIRECTION direction;
  pin->QueryDirection(&direction);
  EXPECT_EQ(direction, PINDIR_OUTPUT);
  PIN_INFO info{};
  pin->QueryPinInfo(&info);
  // QueryPinInfo hands out a counted reference to the filter, which would leak without this
  // Release.
  info.pFilter->Release();
  // The id and the name differ on this pin: FindPin takes "stream", while the pin info shows
  // "out".
  EXPECT_EQ(std::u16string(info.achName), u"out");
}

TEST(FlvMuxFilter, PinEnumeratorFollowsTheNextSkipCloneContract) {
  ComPtr<IBaseFilter> mux = CreateMux();
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(mux->EnumPins(&pins.p()), S_OK);
  IPin* got[4] = {};
  ULONG fetched = 9;
  EXPECT_EQ(pins->Next(0, got, &fetched), E_INVALIDARG);
  EXPECT_EQ(pins->Next(1, nullptr, &fetched), E_POINTER);
  // Without a fetched count one pin is handed out.
  ASSERT_EQ(pins->Next(3, got, nullptr), S_OK);
  EXPECT_EQ(got[0], Pin(mux, u"video").get());
  got[0]->Release();
  ComPtr<IEnumPins> clone;
  ASSERT_EQ(pins->Clone(&clone.p()), S_OK);
  // One of the three pins is already taken, so a request for four yields the remaining two. The
  // result is S_FALSE, and the unfilled entries are set to null.
  EXPECT_EQ(pins->Next(4, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], Pin(mux, u"audio").get());
  EXPECT_EQ(got[1], Pin(mux, u"stream").get());
  EXPECT_EQ(got[2], nullptr);
  EXPECT_EQ(got[3], nullptr);
  got[0]->Release();
  got[1]->Release();
  // The clone kept the position after the first pin.
  ASSERT_EQ(clone->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0], Pin(mux, u"audio").get());
  got[0]->Release();
  // The clone stands at position 2 of 3, so skipping two overruns the one pin left and gives
  // S_FALSE. After the reset, skipping exactly three reaches the end without overrunning it and
  // gives S_OK.
  EXPECT_EQ(clone->Skip(2), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Skip(3), S_OK);

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(Pin(mux, u"video")->EnumMediaTypes(&types.p()), S_OK);
  AM_MEDIA_TYPE* type[10] = {};
  // Ten are asked for and nine exist, so index 8 is the last type and index 9 must come back null.
  ASSERT_EQ(types->Next(10, type, &fetched), S_FALSE);
  EXPECT_EQ(fetched, ULONG(RyxFlvMux::InpinVideo::kPreferredMediaTypeCount));
  EXPECT_EQ(type[8]->subtype, ryxcommon::DS::FourccSubtype("FLV7"));
  EXPECT_EQ(type[8]->formattype, FORMAT_None);
  EXPECT_EQ(type[9], nullptr);
  // Each record was allocated for the caller by Next, so each one fetched has to be deleted here.
  for (ULONG i = 0; i < fetched; ++i) ryxcommon::DS::DeleteMediaType(&type[i]);
}

TEST(FlvMuxFilter, InternalConnectionsJoinTheInputsToTheOutput) {
  ComPtr<IBaseFilter> mux = CreateMux();
  IPin* pins[2] = {};
  ULONG count = 1;
  // The count goes in as the capacity of the array. One slot is too few for the two inputs behind
  // the output, and then nothing is handed out and the count comes back as 0, so there is nothing
  // to release.
  EXPECT_EQ(Pin(mux, u"stream")->QueryInternalConnections(pins, &count), S_FALSE);
  EXPECT_EQ(count, 0u);
  count = 2;
  ASSERT_EQ(Pin(mux, u"stream")->QueryInternalConnections(pins, &count), S_OK);
  EXPECT_EQ(pins[0], Pin(mux, u"video").get());
  EXPECT_EQ(pins[1], Pin(mux, u"audio").get());
  pins[0]->Release();
  pins[1]->Release();
  // An input leads to the output alone, so the capacity that was too small above is enough here.
  count = 1;
  ASSERT_EQ(Pin(mux, u"audio")->QueryInternalConnections(pins, &count), S_OK);
  EXPECT_EQ(pins[0], Pin(mux, u"stream").get());
  pins[0]->Release();
}

TEST(FlvMuxFilter, OutputTakesOnlyStreamTypes) {
  ComPtr<IBaseFilter> mux = CreateMux();
  ComPtr<IPin> output = Pin(mux, u"stream");
  MediaType stream;
  stream.majortype = MEDIATYPE_Stream;
  EXPECT_EQ(output->QueryAccept(&stream), S_OK);
  const MediaType video = VideoType("VP62", 320, 240, 400000);
  EXPECT_EQ(output->QueryAccept(&video), S_FALSE);
  EXPECT_EQ(output->Connect(Pin(mux, u"video"), &video), VFW_E_TYPE_NOT_ACCEPTED);
  // A wrong direction is told apart from a wrong type: the output does not accept connections or
  // take an end of stream, and an input does not start a connection. These calls give E_UNEXPECTED
  // even with a stream type.
  EXPECT_EQ(output->ReceiveConnection(Pin(mux, u"video"), &stream), E_UNEXPECTED);
  EXPECT_EQ(output->EndOfStream(), E_UNEXPECTED);
  EXPECT_EQ(Pin(mux, u"video")->Connect(output, &stream), E_UNEXPECTED);
}

TEST(FlvMuxFilter, ConnectionPointCookiesAndSnapshots) {
  ComPtr<IBaseFilter> mux = CreateMux();
  ComPtr<IConnectionPointContainer> container = OutputInterface<IConnectionPointContainer>(mux);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(uuidof<IAllocatorNotifySink>(), &point.p()), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point.get(), nullptr);
  ASSERT_EQ(container->FindConnectionPoint(uuidof<IFlvMuxNotifySink>(), &point.p()), S_OK);

  AllocatorSink wrongKind;
  DWORD cookie = 9;
  // This sink answers just IUnknown and the allocator interface, so the query for the point's own
  // interface fails. The cookie changes from 9 to 0, which is never a valid cookie.
  EXPECT_EQ(point->Advise(&wrongKind, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  NotifySink first, second;
  DWORD one = 0, two = 0;
  ASSERT_EQ(point->Advise(&first, &one), S_OK);
  ASSERT_EQ(point->Advise(&second, &two), S_OK);
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(two, 2u);

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(&connections.p()), S_OK);
  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  ASSERT_EQ(connections->Next(1, data, &fetched), S_OK);
  EXPECT_EQ(data[0].dwCookie, 1u);
  data[0].pUnk->Release();
  // An unknown cookie leaves the sinks as they were. Removing the first sink is what makes the
  // enumerator stale: it holds two entries and the point now has one.
  EXPECT_EQ(point->Unadvise(7), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(one), S_OK);
  EXPECT_EQ(connections->Next(1, data, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(point->Unadvise(two), S_OK);

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(&points.p()), S_OK);
  IConnectionPoint* listed[2] = {};
  EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
  // The enumerator and FindConnectionPoint must give the same object, because the pin has a single
  // point.
  EXPECT_EQ(listed[0], point.get());
  listed[0]->Release();
}

TEST(FlvMuxFilter, NotificationsReachSinksInCookieOrderAndAThrowEndsOneDelivery) {
  ComPtr<IBaseFilter> mux = CreateMux();
  ComPtr<IConnectionPoint> point;
  OutputInterface<IConnectionPointContainer>(mux)->FindConnectionPoint(uuidof<IFlvMuxNotifySink>(), &point.p());
  NotifySink first, second;
  DWORD cookies[2];
  point->Advise(&first, &cookies[0]);
  point->Advise(&second, &cookies[1]);
  first.throws = true;
  ASSERT_EQ(mux->Pause(), S_OK);
  // The first sink's throw ends each notification before the second sink hears it.
  EXPECT_EQ(first.Events(), (std::vector<std::string>{"SessionStarted", "StreamInitialized"}));
  EXPECT_TRUE(second.Events().empty());
  first.throws = false;
  // The throw is switched off first, so both sinks can hear this Stop and the new session that Run
  // starts.
  mux->Stop();
  mux->Run(0);
  // The exact match also shows that the Stop before this run sent the second sink nothing, since
  // the paused session had taken no samples.
  EXPECT_EQ(second.Events(), (std::vector<std::string>{"SessionStarted", "StreamInitialized"}));
  // Stopping a stream that took nothing sends no stream-end notifications.
  mux->Stop();
  EXPECT_EQ(second.Count("SessionStopped"), 0);
  EXPECT_EQ(second.Count("WriteMetadata 0"), 0);
  point->Unadvise(cookies[0]);
  point->Unadvise(cookies[1]);
}

TEST(FlvMuxFilter, SeekingGoesToTheVideoUpstreamThenTheAudioOne) {
  ComPtr<IBaseFilter> mux = CreateMux();
  ComPtr<IMediaSeeking> seeking;
  mux->QueryInterface(IID_IMediaSeeking, seeking.ppv());
  DWORD capabilities = 0;
  // With neither input connected there is no upstream to ask.
  EXPECT_EQ(seeking->GetCapabilities(&capabilities), E_FAIL);

  std::vector<std::string> calls;
  SeekingPin videoUp("video", &calls), audioUp("audio", &calls);
  const MediaType video = VideoType("VP62", 320, 240, 400000);
  const MediaType audio = Mp3();
  ASSERT_EQ(Pin(mux, u"audio")->ReceiveConnection(&audioUp, &audio), S_OK);
  // With audio alone connected the query goes to its upstream. Once video is connected its
  // upstream answers instead, although it came later, as the log below shows for GetDuration.
  EXPECT_EQ(seeking->GetCapabilities(&capabilities), S_OK);
  ASSERT_EQ(Pin(mux, u"video")->ReceiveConnection(&videoUp, &video), S_OK);
  seeking->GetDuration(nullptr);
  GUID format = GUID_NULL;
  // Unlike the queries, which go to one upstream, a setting is passed to both, video first.
  seeking->SetTimeFormat(&format);
  LONGLONG current = 100, stop = 900;
  // AM_SEEKING_AbsolutePositioning is 1 and AM_SEEKING_ReturnTime is 8, so the call passes 9 for
  // the current position and 1 for the stop position.
  ASSERT_EQ(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                  AM_SEEKING_AbsolutePositioning),
            S_OK);
  // The video upstream moves 100 back to 95, and that is what audio is then asked for. The audio
  // upstream takes off another 5, but the caller still gets the video answer. The log also shows
  // that video is given 9 for the stop position, so that it returns that time too, while audio
  // gets the caller's own 1.
  EXPECT_EQ(current, 95);
  EXPECT_EQ(calls, (std::vector<std::string>{"audio GetCapabilities", "video GetDuration", "video SetTimeFormat",
                                             "audio SetTimeFormat", "video SetPositions 100 9 900 9",
                                             "audio SetPositions 95 9 900 1"}));
  mux->Run(0);
  // Seeking is refused while the filter runs; it has to be stopped first.
  EXPECT_EQ(seeking->SetPositions(&current, 1, &stop, 1), VFW_E_NOT_STOPPED);
  mux->Stop();
  Pin(mux, u"video")->Disconnect();
  Pin(mux, u"audio")->Disconnect();
}

class AllocatorHookTest : public DShowTest {};

TEST_F(AllocatorHookTest, HooksReachTheSinksAndTheGraphsEvents) {
  ComPtr<IBaseFilter> mux = Add(CreateMux(), u"Mux");
  ComPtr<RyxFlvSDK::IAllocatorConfig> settings;
  Pin(mux, u"video")->QueryInterface(uuidof<RyxFlvSDK::IAllocatorConfig>(), settings.ppv());
  ASSERT_TRUE(settings);
  settings->SetGrowEvent(EC_USER + 5);
  settings->SetNewMaximumEvent(EC_USER + 6);
  settings->SetNoBufferEvent(EC_USER - 1);  // below EC_USER: sinks only
  LONG code = 0;
  settings->GetGrowEvent(&code);
  EXPECT_EQ(code, EC_USER + 5);

  AllocatorSink sink;
  ComPtr<IConnectionPoint> point;
  ComPtr<IConnectionPointContainer> container;
  Pin(mux, u"video")->QueryInterface(IID_IConnectionPointContainer, container.ppv());
  ASSERT_EQ(container->FindConnectionPoint(uuidof<IAllocatorNotifySink>(), &point.p()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

  ComPtr<IMemAllocator> allocator;
  ASSERT_EQ(settings->GetOwnAllocator(&allocator.p()), S_OK);
  // The fields are one buffer of 64 bytes, an alignment of 1 and a prefix of 2. A single buffer
  // makes the second request find the pool empty.
  ALLOCATOR_PROPERTIES wanted{1, 64, 1, 2}, actual{};
  ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ComPtr<IMediaSample> first, second, third;
  ASSERT_EQ(allocator->GetBuffer(&first.p(), nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(allocator->GetBuffer(&second.p(), nullptr, nullptr, 0), S_OK);
  // Until this is set an empty pool grows, as it did for the second sample. From here on it fails
  // the request.
  settings->SetFailWhenEmpty(TRUE);
  EXPECT_EQ(allocator->GetBuffer(&third.p(), nullptr, nullptr, 0), VFW_E_TIMEOUT);
  // The first sample brings the number in use to a new maximum of 1. The second makes the pool
  // grow to 2 buffers and the maximum rise to 2, in that order. The third finds no buffer.
  EXPECT_EQ(sink.heard, (std::vector<std::string>{"NewMaximum 1 1", "Grow 2", "NewMaximum 2 2", "NoBuffer"}));
  // The graph gets the same hooks in the same order but without the last one, whose code lies
  // below EC_USER.
  EXPECT_EQ(DrainEvents(), (std::vector<LONG>{EC_USER + 6, EC_USER + 5, EC_USER + 6}));

  // A throwing sink ends one hook's delivery only.
  sink.throws = true;
  sink.heard.clear();
  // The sink's exception does not reach the caller, who gets the same VFW_E_TIMEOUT as before.
  EXPECT_EQ(allocator->GetBuffer(&third.p(), nullptr, nullptr, 0), VFW_E_TIMEOUT);
  EXPECT_EQ(sink.heard, (std::vector<std::string>{"NoBuffer"}));
  // The samples go back to the allocator before it is decommitted, and the sink is unadvised while
  // it still exists.
  first.Reset();
  second.Reset();
  allocator->Decommit();
  point->Unadvise(cookie);
}

}  // namespace
}  // namespace lvtest
