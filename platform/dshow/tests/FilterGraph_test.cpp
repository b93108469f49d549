// The filter graph manager: names, lookups, connections, the state walk, the clock and events.
#include "platform/dshow/FilterGraph.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "DShowTestKit.h"
#include "media/framework/MediaType.h"
#include "platform/dshow/SystemFilter.h"
#include "platform/dshow/testsupport/ClockSource.h"
#include "platform/win32/Synch.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// A record of state calls shared by several filters, so their order across the graph can be
// compared. Add takes the lock because filters may be called from different threads; the tests
// read the entries directly, after the control calls have returned.
struct StateLog {
  std::mutex lock;
  std::vector<std::string> entries;
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back(entry);
  }
};

// A filter that logs its state calls; with inputs and an output as asked. Its output proposes
// `type`; its inputs take `accepts` (GUID_NULL major type: anything).
class LoggingFilter final : public SystemFilter {
 public:
  // Filled by position in the tests, so the field order matters: {true, false} is a sink, {false,
  // true} a source, and {true, true, MEDIATYPE_Video, MEDIATYPE_Audio} takes audio and gives
  // video.
  struct Options {
    bool input = false;
    bool output = false;
    GUID outputMajor = MEDIATYPE_Video;
    GUID acceptedMajor = GUID_NULL;
    // A failure code makes Pause fail with it; a success code leaves Pause to the base class.
    HRESULT pauseResult = S_OK;
  };

  // The log is only borrowed, so it must outlive the filter, which writes to it on each Stop,
  // Pause and Run.
  static ComPtr<IBaseFilter> Create(StateLog* log, std::string name, Options options) {
    ComPtr<IBaseFilter> filter;
    filter.Attach(new LoggingFilter(log, std::move(name), options));
    return filter;
  }

  // The base call is an argument and so finishes before Log runs: an entry means that the filter
  // has already made its change.
  HRESULT Stop() override { return Log("Stop", SystemFilter::Stop()); }
  HRESULT Pause() override {
    // The base class is not called, so the filter keeps its old state, yet the attempt still shows
    // in the log.
    if (FAILED(options_.pauseResult)) return Log("Pause", options_.pauseResult);
    const HRESULT hr = SystemFilter::Pause();
    // The base has already paused by now; S_FALSE only tells the graph that the change is not
    // finished.
    return Log("Pause", pending ? S_FALSE : hr);
  }
  HRESULT Run(REFERENCE_TIME start) override {
    lastStart = start;
    return Log("Run", SystemFilter::Run(start));
  }
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override {
    const HRESULT hr = SystemFilter::GetState(milliseconds, state);
    // The state written by the base is kept, so a caller sees Paused together with the
    // intermediate code until pending is cleared.
    return pending ? VFW_S_STATE_INTERMEDIATE : hr;
  }

  // Atomic because a test clears it on one thread while the graph asks for the state on another.
  std::atomic<bool> pending{false};
  // The start time of the latest Run, kept so that a test can see what the graph passed on.
  std::atomic<REFERENCE_TIME> lastStart{0};

 private:
  class Input final : public SystemInputPin {
   public:
    Input(SystemFilter& filter, GUID accepted) : SystemInputPin(filter, u"In"), accepted_(accepted) {}

   protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
      // S_FALSE is the refusal here, so a caller that tested only with SUCCEEDED would take a
      // rejected type for an accepted one.
      return accepted_ == GUID_NULL || type.majortype == accepted_ ? S_OK : S_FALSE;
    }
    HRESULT OnReceive(IMediaSample*) override { return S_OK; }

   private:
    GUID accepted_;
  };
  class Output final : public SystemOutputPin {
   public:
    // Only the major type is filled in, and the check below compares nothing else.
    Output(SystemFilter& filter, GUID major) : SystemOutputPin(filter, u"Out") { proposed_.majortype = major; }

   protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
      return type.majortype == proposed_.majortype ? S_OK : S_FALSE;
    }
    // The pointer leads into this pin's own member, so it is good only as long as the pin lives.
    std::vector<const AM_MEDIA_TYPE*> ProposedTypes() override { return {&proposed_}; }
    // Agrees without setting up an allocator, which is enough as this filter never sends samples.
    HRESULT DecideAllocator(IMemInputPin*) override { return S_OK; }

   private:
    ryxcommon::DS::MediaType proposed_;
  };

  // Pins are made once from the options. A filter with neither input nor output is valid and
  // serves to test state calls alone.
  LoggingFilter(StateLog* log, std::string name, Options options)
      : SystemFilter(nullptr, GUID_NULL), log_(log), name_(std::move(name)), options_(options) {
    if (options.input) AddPin<Input>(options.acceptedMajor);
    if (options.output) AddPin<Output>(options.outputMajor);
  }
  HRESULT Log(const char* call, HRESULT hr) {
    // Gives entries such as "sink:Pause", the form that the expected lists use.
    log_->Add(name_ + ":" + call);
    return hr;
  }

  StateLog* log_;
  const std::string name_;
  const Options options_;
};

// Turns audio into video: registered as a converter for intelligent connect.
constexpr CLSID kConverterClass = GuidFromText("{6D0C5B8E-1F4A-4C77-9B1E-3A2F8C7D5E10}");

// Makes converters for intelligent connect and counts them. It lives on the test's stack, so its
// reference counts are constants and no Release can delete it; it must be revoked before it goes
// out of scope.
class ConverterFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) return GetInterface(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    // The converters write to the factory's own log, so the factory has to outlive each of them.
    ComPtr<IBaseFilter> filter = LoggingFilter::Create(&log, "Converter", {true, true, MEDIATYPE_Video, MEDIATYPE_Audio});
    // Counts attempts, so a converter that is taken out of the graph again is still included.
    ++made;
    // The caller gets its own reference here; the local one ends with this function, and on a
    // failed query the filter goes with it.
    return filter->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  StateLog log;
  int made = 0;
};

class FilterGraphTest : public DShowTest {
 public:
  // The logging filters write to `log` until the graph lets them go.
  ~FilterGraphTest() override { ReleaseGraph(); }

  ComPtr<IBaseFilter> AddLogging(std::string name, LoggingFilter::Options options, LPCWSTR graphName) {
    return Add(LoggingFilter::Create(&log, std::move(name), options), graphName);
  }

  // Destroyed before the base class destructor runs, which is why this class releases the graph in
  // its own destructor. The base's second ReleaseGraph then finds null pointers and does nothing.
  StateLog log;
};

TEST_F(FilterGraphTest, AddFilterMakesDuplicateNamesUnique) {
  struct Case {
    LPCWSTR name;
    HRESULT result;
    std::u16string given;
  };
  // The rows depend on each other, since each adds a filter to the same graph. The second "Tee"
  // becomes "Tee 0001" and the third "Tee 0002"; null and empty names share one run of bare
  // numbers, "0001" and then "0002".
  const Case cases[] = {
      {u"Tee", S_OK, u"Tee"},
      {u"Tee", VFW_S_DUPLICATE_NAME, u"Tee 0001"},
      {u"Tee", VFW_S_DUPLICATE_NAME, u"Tee 0002"},
      {nullptr, VFW_S_DUPLICATE_NAME, u"0001"},
      {u"", VFW_S_DUPLICATE_NAME, u"0002"},
  };
  for (const Case& c : cases) {
    ComPtr<IBaseFilter> tee = CreateSystem<IBaseFilter>(CLSID_InfTee);
    EXPECT_EQ(graph->AddFilter(tee, c.name), c.result);
    EXPECT_EQ(NameOf(tee), c.given);
  }
  ComPtr<IBaseFilter> first;
  // The loop's own pointers are gone, so it is the graph that has kept the filter alive.
  ASSERT_EQ(graph->FindFilterByName(u"Tee", &first.p()), S_OK);
  // The new name is free; the refusal is about the filter, although the code speaks of a name.
  EXPECT_EQ(graph->AddFilter(first, u"Again"), VFW_E_DUPLICATE_NAME) << "a filter is in a graph once";
  EXPECT_EQ(graph->AddFilter(nullptr, u"None"), E_POINTER);
}

TEST_F(FilterGraphTest, FindFilterByNameIsExact) {
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Video Tee");
  ComPtr<IBaseFilter> found;
  EXPECT_EQ(graph->FindFilterByName(u"Video Tee", &found.p()), S_OK);
  EXPECT_EQ(found.get(), tee.get());
  // The comparison minds case, and after the miss the pointer that held the tee is null.
  EXPECT_EQ(graph->FindFilterByName(u"video tee", &found.p()), VFW_E_NOT_FOUND);
  EXPECT_EQ(found.get(), nullptr);
  EXPECT_EQ(graph->FindFilterByName(nullptr, &found.p()), E_POINTER);
}

TEST_F(FilterGraphTest, RemoveFilterDisconnectsBothEndsAndLetsTheFilterGo) {
  ComPtr<IBaseFilter> source = Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE).get()), u"SOURCE");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Null");
  ASSERT_EQ(graph->ConnectDirect(Pin(source, u"Capture"), Pin(renderer, u"In"), nullptr), S_OK);
  EXPECT_EQ(graph->RemoveFilter(renderer), S_OK);
  EXPECT_FALSE(PeerOf(Pin(source, u"Capture")));
  EXPECT_FALSE(PeerOf(Pin(renderer, u"In")));
  FILTER_INFO info{};
  renderer->QueryFilterInfo(&info);
  // A removed filter no longer names a graph, so there is no graph reference to release after this
  // query.
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(graph->RemoveFilter(renderer), VFW_E_NOT_FOUND);
  // True only if this was the last reference, which proves that neither the graph nor the former
  // peer still holds the renderer.
  EXPECT_TRUE(ReleaseLast(renderer));
}

TEST_F(FilterGraphTest, FilterEnumeratorGoesOutOfSyncWhenTheGraphChanges) {
  AddSystem(CLSID_InfTee, u"A");
  ComPtr<IEnumFilters> list;
  ASSERT_EQ(graph->EnumFilters(&list.p()), S_OK);
  // The list was opened with one filter in the graph; adding a second makes it stale before its
  // first Next.
  AddSystem(CLSID_InfTee, u"B");
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(list->Next(1, &filter, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  ASSERT_EQ(list->Reset(), S_OK);
  // Reset brought the list up to date with two filters, so skipping three falls short; the next
  // Reset goes back to the start.
  EXPECT_EQ(list->Skip(3), S_FALSE);
  list->Reset();
  IBaseFilter* both[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(list->Next(2, both, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  // Next gave a reference with each pointer, and these are plain pointers, so they are released by
  // hand.
  for (IBaseFilter* each : both) each->Release();
}

TEST_F(FilterGraphTest, ConnectDirectChecksThePins) {
  ComPtr<IBaseFilter> source = AddLogging("src", {false, true}, u"src");
  ComPtr<IBaseFilter> sink = AddLogging("sink", {true, false}, u"sink");
  // Made but never added to the graph, so its pin is sound in itself and only the missing
  // membership can cause the refusal.
  ComPtr<IBaseFilter> outside = LoggingFilter::Create(&log, "outside", {true, false});
  EXPECT_EQ(graph->ConnectDirect(Pin(source, u"Out"), Pin(outside, u"In"), nullptr), VFW_E_NOT_IN_GRAPH);
  // The output comes first and the input second; swapped pins are refused and not put in order.
  EXPECT_EQ(graph->ConnectDirect(Pin(sink, u"In"), Pin(source, u"Out"), nullptr), VFW_E_INVALID_DIRECTION);
  MediaType audio;
  audio.majortype = MEDIATYPE_Audio;
  audio.subtype = MEDIASUBTYPE_PCM;
  audio.formattype = FORMAT_WaveFormatEx;
  // The source's output accepts only its own major type, video, so an explicit audio type fails
  // where the null type below lets the pins agree.
  EXPECT_EQ(graph->ConnectDirect(Pin(source, u"Out"), Pin(sink, u"In"), &audio), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(graph->ConnectDirect(Pin(source, u"Out"), Pin(sink, u"In"), nullptr), S_OK);
  EXPECT_EQ(graph->ConnectDirect(Pin(source, u"Out"), Pin(sink, u"In"), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST_F(FilterGraphTest, DisconnectBreaksBothEndsAndReconnectRestoresTheConnection) {
  ComPtr<IBaseFilter> source = AddLogging("src", {false, true}, u"src");
  ComPtr<IBaseFilter> sink = AddLogging("sink", {true, false}, u"sink");
  ASSERT_EQ(graph->ConnectDirect(Pin(source, u"Out"), Pin(sink, u"In"), nullptr), S_OK);
  // Either end will do: this call starts from the input, and the peer check then shows the same
  // two filters joined.
  EXPECT_EQ(graph->Reconnect(Pin(sink, u"In")), S_OK);
  EXPECT_EQ(OwnerOf(PeerOf(Pin(source, u"Out"))).get(), sink.get());
  ASSERT_EQ(control->Pause(), S_OK);
  // A paused graph refuses to reconnect, so the Stop below is needed before the connection can be
  // changed.
  EXPECT_EQ(graph->ReconnectEx(Pin(source, u"Out"), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(graph->Disconnect(Pin(source, u"Out")), S_OK);
  EXPECT_FALSE(PeerOf(Pin(sink, u"In"))) << "the other end goes with it";
  // A pin with no connection is not an error for Disconnect, only S_FALSE, while Reconnect fails
  // as it has nothing to restore.
  EXPECT_EQ(graph->Disconnect(Pin(source, u"Out")), S_FALSE);
  EXPECT_EQ(graph->Reconnect(Pin(source, u"Out")), VFW_E_NOT_CONNECTED);
}

TEST_F(FilterGraphTest, ConnectPutsARegisteredConverterBetweenPinsThatDoNotMeet) {
  ConverterFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kConverterClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // A second registration is needed: the one above makes the class creatable, this one offers it
  // to Connect as a converter.
  const DWORD converter = RegisterConverterClass(kConverterClass);
  ComPtr<IBaseFilter> audio = AddLogging("audio", {false, true, MEDIATYPE_Audio}, u"audio");
  // Its input takes video only, so the audio output cannot meet it without the converter in
  // between.
  ComPtr<IBaseFilter> video = AddLogging("video", {true, false, MEDIATYPE_Video, MEDIATYPE_Video}, u"video");
  ComPtr<IBaseFilter> other = AddLogging("other", {false, true, MEDIATYPE_Stream}, u"other");
  EXPECT_EQ(graph->Connect(Pin(audio, u"Out"), Pin(video, u"In")), S_OK);
  // The three filters added above and the converter make four.
  EXPECT_EQ(FilterCount(), 4) << "the converter stays in the graph";
  ComPtr<IBaseFilter> between = OwnerOf(PeerOf(Pin(audio, u"Out")));
  EXPECT_EQ(OwnerOf(PeerOf(Pin(between, u"Out"))).get(), video.get());

  ComPtr<IBaseFilter> sink = AddLogging("sink", {true, false, MEDIATYPE_Video, MEDIATYPE_Video}, u"sink");
  // The stream output meets neither the sink, which takes video, nor the converter, which takes
  // audio.
  EXPECT_EQ(graph->Connect(Pin(other, u"Out"), Pin(sink, u"In")), VFW_E_CANNOT_CONNECT);
  EXPECT_EQ(FilterCount(), 5) << "a converter that did not fit is taken out again";
  // One converter for the connection that worked and one for the attempt that failed.
  EXPECT_EQ(factory.made, 2);
  RevokeConverterClass(converter);
  CoRevokeClassObject(cookie);
  ReleaseGraph();  // before the factory whose log the converter writes to
}

TEST_F(FilterGraphTest, StateChangesGoThroughPausedFromTheRenderersUpstream) {
  // Added in the order mid, sink, source, which is neither upstream nor downstream, so the order
  // in the log can only come from the connections.
  ComPtr<IBaseFilter> mid = AddLogging("mid", {true, true}, u"mid");
  ComPtr<IBaseFilter> sink = AddLogging("sink", {true, false}, u"sink");
  ComPtr<IBaseFilter> source = AddLogging("src", {false, true}, u"src");
  ASSERT_EQ(graph->ConnectDirect(Pin(source, u"Out"), Pin(mid, u"In"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(mid, u"Out"), Pin(sink, u"In"), nullptr), S_OK);

  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_EQ(control->Stop(), S_OK);
  // Four passes over three filters: Run pauses and then runs, Stop pauses and then stops. Each
  // pass goes from the sink up to the source, so a filter downstream has changed before the one
  // that feeds it.
  const std::vector<std::string> expected = {"sink:Pause", "mid:Pause", "src:Pause", "sink:Run",   "mid:Run",
                                             "src:Run",    "sink:Pause", "mid:Pause", "src:Pause", "sink:Stop",
                                             "mid:Stop",   "src:Stop"};
  EXPECT_EQ(log.entries, expected);
}

TEST_F(FilterGraphTest, RunGivesStreamTimeZeroJustAfterNowOnTheGraphClock) {
  ComPtr<IBaseFilter> sink = AddLogging("sink", {true, false}, u"sink");
  ComPtr<IMediaFilter> media;
  graph->QueryInterface(IID_IMediaFilter, media.ppv());
  ComPtr<IReferenceClock> clock;
  // The graph has no clock until it leaves Stopped, so the pause has to come before the clock is
  // asked for.
  ASSERT_EQ(control->Pause(), S_OK);
  ASSERT_EQ(media->GetSyncSource(&clock.p()), S_OK);
  ASSERT_TRUE(clock) << "a graph gets the system clock when it leaves Stopped";
  REFERENCE_TIME before = 0, after = 0;
  // The two readings bracket the moment at which Run took its own: the start must lie between them
  // once the same offset is added to both.
  clock->GetTime(&before);
  ASSERT_EQ(control->Run(), S_OK);
  clock->GetTime(&after);
  const REFERENCE_TIME start = static_cast<LoggingFilter*>(sink.get())->lastStart;
  EXPECT_GE(start, before + FilterGraph::kRunOffset);
  EXPECT_LE(start, after + FilterGraph::kRunOffset);
  EXPECT_EQ(media->SetSyncSource(nullptr), VFW_E_NOT_STOPPED);

  ASSERT_EQ(control->Stop(), S_OK);
  // The start reaches the filter unchanged, with no offset added, unlike the start that
  // control->Run works out.
  ASSERT_EQ(media->Run(123456789), S_OK) << "IMediaFilter::Run takes the caller's start";
  EXPECT_EQ(static_cast<LoggingFilter*>(sink.get())->lastStart, 123456789);
}

TEST_F(FilterGraphTest, GetStateWaitsForAPendingTransitionAndPassesOnCantCue) {
  ComPtr<IBaseFilter> slow = AddLogging("slow", {true, false}, u"slow");
  auto* filter = static_cast<LoggingFilter*>(slow.get());
  // Set before Pause, so the filter reports the change as unfinished from the beginning.
  filter->pending = true;
  EXPECT_EQ(control->Pause(), S_FALSE) << "the change is still under way";
  OAFilterState state;
  // A wait of 0 returns at once with the state the graph is moving to and a code saying that it is
  // not there yet.
  EXPECT_EQ(control->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  // Clears the flag about 50 ms later, while the call below is waiting; that call has to notice
  // the change well before its limit of 20000 ms.
  std::thread finish([filter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    filter->pending = false;
  });
  EXPECT_EQ(control->GetState(20000, &state), S_OK);
  finish.join();

  // The live source joins while the graph is paused, so the graph is stopped and paused again to
  // take all filters through the same change.
  Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE).get()), u"SOURCE");
  ASSERT_EQ(control->Stop(), S_OK);
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(control->GetState(0, &state), VFW_S_CANT_CUE) << "a paused live source cannot cue";
  // Running ends the cannot-cue answer, which belongs to the paused state alone.
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
}

TEST_F(FilterGraphTest, AFilterThatCannotPauseLeavesTheGraphStopped) {
  ComPtr<IBaseFilter> good = AddLogging("good", {true, false}, u"good");
  // No pins at all, and a Pause that fails with E_FAIL.
  ComPtr<IBaseFilter> bad = AddLogging("bad", {false, false, MEDIATYPE_Video, GUID_NULL, E_FAIL}, u"bad");
  EXPECT_EQ(control->Run(), E_FAIL);
  OAFilterState state;
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  FILTER_STATE own;
  good->GetState(0, &own);
  // The filter that can pause must end up stopped as well, whether or not its turn came before the
  // failure.
  EXPECT_EQ(own, State_Stopped);
}

TEST_F(FilterGraphTest, EventHandleIsSetWhileEventsWait) {
  ComPtr<IMediaEventSink> sink;
  graph->QueryInterface(IID_IMediaEventSink, sink.ppv());
  OAEVENT handle = 0;
  ASSERT_EQ(events->GetEventHandle(&handle), S_OK);
  const HANDLE event = reinterpret_cast<HANDLE>(handle);
  // Nothing is queued yet, so the handle is not signalled; a wait of 0 only looks at it.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  LONG code;
  LONG_PTR first, second;
  // With an empty queue GetEvent gives up after its 10 ms with E_ABORT.
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 10), E_ABORT);

  sink->Notify(EC_ERRORABORT, E_FAIL, 0);
  sink->Notify(0x8003, 0, 0);
  // Successful waits do not clear the handle: it is still set after the first of two events is
  // taken, and only emptying the queue resets it.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_EQ(events->GetEvent(&code, &first, &second, 0), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  EXPECT_EQ(first, E_FAIL);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "one event still waits";
  EXPECT_EQ(DrainEvents(), std::vector<LONG>{0x8003});
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  // Notifies from another thread about 30 ms later, so the GetEvent below has to be woken by the
  // new event.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sink->Notify(EC_DEVICE_LOST, 0, 1);
  });
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 20000), S_OK);
  EXPECT_EQ(code, EC_DEVICE_LOST);
  EXPECT_EQ(second, 1);
  late.join();

  // With this flag a notification is dropped and not stored, so the queue stays empty.
  ASSERT_EQ(events->SetNotifyFlags(AM_MEDIAEVENT_NONOTIFY), S_OK);
  sink->Notify(EC_DEVICE_LOST, 0, 0);
  EXPECT_TRUE(DrainEvents().empty());
}

TEST_F(FilterGraphTest, CompletionComesOnceEveryRendererHasEnded) {
  ComPtr<IBaseFilter> source = Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE).get()), u"SOURCE");
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  ComPtr<IBaseFilter> first = AddSystem(CLSID_NullRenderer, u"First");
  ComPtr<IBaseFilter> second = AddSystem(CLSID_NullRenderer, u"Second");
  ASSERT_EQ(graph->ConnectDirect(Pin(source, u"Capture"), Pin(tee, u"Input"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(tee, u"Output1"), Pin(first, u"In"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(tee, u"Output2"), Pin(second, u"In"), nullptr), S_OK);

  ASSERT_EQ(control->Run(), S_OK);
  // The end of stream is given straight to one renderer's pin, passing by the tee, so the two
  // renderers end at separate times.
  ASSERT_EQ(Pin(first, u"In")->EndOfStream(), S_OK);
  EXPECT_TRUE(DrainEvents().empty()) << "one renderer is still playing";
  ASSERT_EQ(Pin(second, u"In")->EndOfStream(), S_OK);
  LONG code = 0;
  EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // WaitForCompletion did not take the event from the queue, and the two renderers' ends were
  // merged into a single one.
  EXPECT_EQ(DrainEvents(), std::vector<LONG>{EC_COMPLETE});

  // Without default handling each renderer's own EC_COMPLETE comes through.
  ASSERT_EQ(control->Stop(), S_OK);
  ASSERT_EQ(events->CancelDefaultHandling(EC_COMPLETE), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // Sent into the tee this time, which passes it on to both renderers; two codes are expected, one
  // for each.
  Pin(tee, u"Input")->EndOfStream();
  EXPECT_EQ(DrainEvents(), (std::vector<LONG>{EC_COMPLETE, EC_COMPLETE}));
}

TEST_F(FilterGraphTest, GraphStreamsSettingsAndTheUpstreamSearch) {
  ComPtr<IAMGraphStreams> streams;
  ASSERT_EQ(graph->QueryInterface(IID_IAMGraphStreams, streams.ppv()), S_OK);
  EXPECT_EQ(streams->SyncUsingStreamOffset(TRUE), S_OK);
  // The latency is in units of 100 ns, so 1000000 is 100 ms; a negative value is refused.
  EXPECT_EQ(streams->SetMaxGraphLatency(1000000), S_OK);
  EXPECT_EQ(streams->SetMaxGraphLatency(-1), E_INVALIDARG);

  ComPtr<IBaseFilter> source = Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE).get()), u"SOURCE");
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Null");
  ASSERT_EQ(graph->ConnectDirect(Pin(source, u"Capture"), Pin(tee, u"Input"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(tee, u"Output1"), Pin(renderer, u"In"), nullptr), S_OK);
  ComPtr<IKsPropertySet> properties;
  // The search starts at the renderer's input and climbs through the tee to the source's capture
  // pin, which has the interface.
  EXPECT_EQ(streams->FindUpstreamInterface(Pin(renderer, u"In"), IID_IKsPropertySet, properties.ppv(),
                                           AM_INTF_SEARCH_OUTPUT_PIN),
            S_OK);
  EXPECT_TRUE(properties);
  // With filters alone in the search the same walk finds nothing, since the source offers the
  // interface on its pin and not on itself.
  EXPECT_EQ(streams->FindUpstreamInterface(Pin(renderer, u"In"), IID_IKsPropertySet, properties.ppv(),
                                           AM_INTF_SEARCH_FILTER),
            E_NOINTERFACE);
}

TEST_F(FilterGraphTest, ReleasingTheGraphLetsEveryFilterGo) {
  ComPtr<IBaseFilter> source = Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE).get()), u"SOURCE");
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_VideoRenderer, u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(Pin(source, u"Capture"), Pin(tee, u"Input"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(tee, u"Output1"), Pin(renderer, u"Input"), nullptr), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // Waits until more than five samples have gone out, so that the graph is released with streaming
  // truly under way.
  ASSERT_TRUE(Within([&] { return static_cast<ClockSource*>(source.get())->Delivered() > 5; }));
  ReleaseGraph();
  // Each pointer has to be the last one to its filter; a pin that still held its peer would keep a
  // count above zero.
  EXPECT_TRUE(ReleaseLast(source));
  EXPECT_TRUE(ReleaseLast(tee));
  EXPECT_TRUE(ReleaseLast(renderer));
}

TEST_F(FilterGraphTest, DirectShowClassesWithoutACounterpartAreNotRegistered) {
  // Creating one of these must fail with the code for an unregistered class, which an application
  // can take as "not available".
  for (const CLSID& clsid : {CLSID_DVSplitter, CLSID_DVVideoCodec, CLSID_CineFormDemuxer}) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, IID_IBaseFilter, filter.ppv()), REGDB_E_CLASSNOTREG);
  }
  ComPtr<ICaptureGraphBuilder2> builder;
  // The same kind of call succeeds for classes that are registered, so the failures above come
  // from the class ids and not from the set-up.
  EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                             builder.ppv()),
            S_OK);
  ComPtr<IReferenceClock> clock;
  EXPECT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock, clock.ppv()), S_OK);
}

}  // namespace
}  // namespace lvtest
