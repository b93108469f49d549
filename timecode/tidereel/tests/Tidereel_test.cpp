// The plug-in as the engine uses it: loaded from "timecode/Tidereel.so", bound to a DV device,
// attached to a real graph and run.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "media/capture/CaptureDevices.h"
#include "media/framework/testsupport/DvTestCapture.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/capture/CaptureDeviceList.h"
#include "platform/dshow/tests/DShowTestKit.h"
#include "timecode/tidereel/testsupport/TimecodePluginHost.h"

namespace {

using lvtest::DvTestCapture;
using lvtest::DvTestSettings;
using lvtest::TimecodePluginHost;

struct Call {
  REFERENCE_TIME start;
  std::string text;
};

// The callback is a plain function pointer without a context argument, so what it receives has to
// go into globals. The lock is needed because samples can arrive on another thread while the test
// thread waits or reads.
std::mutex g_mutex;
std::vector<Call> g_calls;

// Both arguments are copied at once, the time by value and the text into a string, so nothing
// recorded depends on the caller's memory after the return.
void OnTimecode(const REFERENCE_TIME* start, const char* text) {
  std::lock_guard lock(g_mutex);
  g_calls.push_back({*start, text});
}

std::vector<Call> Calls() {
  std::lock_guard lock(g_mutex);
  return g_calls;
}

class TidereelTest : public lvtest::DShowTest {
 public:
  // The recorded calls are global and outlive a fixture, so every test has to start by emptying
  // them or it would count those of the test before.
  TidereelTest() {
    std::lock_guard lock(g_mutex);
    g_calls.clear();
  }
  ~TidereelTest() override {
    // The reader and filter code lives in the library: the graph goes before the host unloads it.
    ReleaseGraph();
  }

  // Members are destroyed after the destructor's body, so the host unloads the library only once
  // ReleaseGraph has run. The ComPtr locals of a test body are gone before either step.
  TimecodePluginHost host;
};

TEST(TidereelLibrary, ExportsOnlyThePreparationFunction) {
  const std::string command = "nm -D --defined-only " LV_TIMECODE_DIR "/Tidereel.so";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    const auto space = text.find_last_of(' ');
    // The symbol name is what follows the last space, without the newline. For "12 T Foo\n" the
    // last space is at 4 and the last other character at 7, so three characters from index 5 give
    // "Foo".
    symbols.push_back(text.substr(space + 1, text.find_last_not_of("\n") - space));
  }
  // A failed nm shows here as a nonzero status, apart from the comparison of names below.
  EXPECT_EQ(pclose(pipe), 0);
  // Comparing the whole vector fails on an additional export as well as on a missing one.
  EXPECT_EQ(symbols, std::vector<std::string>{"PrepareTimecodeReaderInstance"});
}

TEST_F(TidereelTest, ExportCreatesReadersForTheNullClassOnly) {
  void* library = dlopen(LV_TIMECODE_DIR "/Tidereel.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto prepare = reinterpret_cast<PrepareTimecodeReaderInstanceFn>(dlsym(library, kPrepareTimecodeReaderInstanceName));
  ASSERT_NE(prepare, nullptr);
  struct Case {
    CLSID classId;
    IID interfaceId;
    HRESULT result;
    bool created;
  };
  // The first three rows keep the null class and vary the interface; the last asks for a known
  // interface under a class that is not the null one.
  const Case cases[] = {
      {GUID_NULL, IID_ITimecode, S_OK, true},
      {GUID_NULL, IID_IUnknown, S_OK, true},
      {GUID_NULL, IID_IBaseFilter, E_INVALIDARG, false},
      {IID_ITimecode, IID_ITimecode, CLASS_E_CLASSNOTAVAILABLE, false},
  };
  for (const Case& c : cases) {
    int marker = 0;
    // Starting from a non-null pointer tells the two failures apart: the unsupported interface
    // must write null, while the wrong class must leave &marker in place.
    void* out = &marker;
    EXPECT_EQ(prepare(&c.classId, &c.interfaceId, &out), c.result);
    if (c.created) {
      ASSERT_NE(out, nullptr);
      // A count of zero shows that the caller was handed exactly one reference, and it destroys
      // the reader before its library is closed below.
      EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
    } else if (c.classId == GUID_NULL) {
      EXPECT_EQ(out, nullptr);
    } else {
      EXPECT_EQ(out, &marker) << "another class creates nothing and leaves out alone";
    }
  }
  EXPECT_EQ(dlclose(library), 0);
}

TEST_F(TidereelTest, TimecodeReachesTheHostForEverySampleThatPassesUnchanged) {
  DvTestSettings settings;
  settings.vitcLine = 16;
  settings.position = ED_TCD_TOP | ED_TCD_RIGHT;
  // Each byte holds two decimal digits as hex digits: 0x12345607 must arrive as "12:34:56:07". Two
  // different values make a repeated or skipped timecode visible, as samples alternate between
  // them.
  settings.timecodes = {0x01020304, 0x12345607};
  settings.duration = 400000;
  settings.intervalMs = 20;
  DvTestCapture* device = nullptr;
  ComPtr<IBaseFilter> capture = DvTestCapture::Create(settings, &device);
  Add(capture, u"DV Camcorder");
  ASSERT_TRUE(host.Load(LV_TIMECODE_DIR, capture)) << host.Error();
  ASSERT_EQ(host.Tried().size(), 1u);
  EXPECT_EQ(host.Tried()[0].filename(), "Tidereel.so");
  ITimecode* reader = host.Reader();

  struct Value {
    LONG id;
    LONG read;
    LONG set;
  };
  for (const Value& v : {Value{kTimecodeVitcLine, 16, 21}, Value{kTimecodeBurnIn, 1, 1},
                         Value{kTimecodePosition, kTimecodeTop | kTimecodeRight, kTimecodeBottom | kTimecodeLeft}}) {
    // The start value of -1 matches no expected value, so a GetValue that reports success without
    // writing fails the next check.
    LONG value = -1;
    EXPECT_EQ(reader->GetValue(v.id, &value), S_OK) << v.id;
    EXPECT_EQ(value, v.read) << v.id;
    EXPECT_EQ(reader->SetValue(v.id, v.set), S_OK) << v.id;
  }

  ComPtr<IBaseFilter> grabber;
  ASSERT_EQ(reader->AttachToGraph(graph, capture, &grabber.p()), S_OK);
  ASSERT_EQ(reader->SetCallback(&OnTimecode), S_OK);
  EXPECT_EQ(lvtest::NameOf(grabber), u"Timecode Reader");
  ComPtr<IPin> connected;
  ASSERT_EQ(lvtest::Pin(grabber, u"Input2")->ConnectedTo(&connected.p()), S_OK);
  // AttachToGraph itself must have connected the device's pin "1" to the reader's input; the test
  // connects only the output side, to the sink.
  EXPECT_EQ(connected.get(), lvtest::Pin(capture, u"1").get());

  LONG alive = 0;
  ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(&alive);
  Add(ComPtr<IBaseFilter>(sink.get()), u"Sink");
  ASSERT_EQ(graph->ConnectDirect(lvtest::Pin(grabber, u"Output"), lvtest::Pin(sink.get(), u"Input"), nullptr), S_OK);

  ASSERT_EQ(control->Run(), S_OK);
  // At an interval of 20 ms a second allows about 50 samples. The check below asks for more than
  // 5, which leaves room for a slow machine.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(control->Stop(), S_OK);

  // Results are read after Stop, so the counts compared below no longer grow between one read and
  // the next.
  const std::vector<lvtest::ReceivedSample> received = sink->Received();
  const std::vector<Call> calls = Calls();
  ASSERT_GT(received.size(), 5u);
  EXPECT_EQ(static_cast<LONG>(received.size()), device->Source()->Delivered());
  EXPECT_EQ(device->Source()->Refused(), 0);
  ASSERT_EQ(calls.size(), received.size());
  EXPECT_EQ(device->LastFlags(), ED_DEVCAP_TIMECODE_READ);
  // Sample i starts at i times the duration, so sample 3 is expected at 1200000. Its first byte is
  // i cut to eight bits and would wrap to 0 at sample 256. The callback must carry the same start
  // time as the sample at the sink.
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].start, static_cast<REFERENCE_TIME>(i) * settings.duration) << i;
    EXPECT_EQ(received[i].firstByte, static_cast<BYTE>(i)) << i;
    EXPECT_EQ(calls[i].start, received[i].start) << i;
    EXPECT_EQ(calls[i].text, i % 2 == 0 ? "01:02:03:04" : "12:34:56:07") << i;
  }
}

TEST_F(TidereelTest, FailedAttachLeavesNoFilterInTheGraph) {
  ComPtr<IBaseFilter> capture = DvTestCapture::Create({});
  Add(capture, u"DV Camcorder");
  ComPtr<ITimecode> unbound;
  void* library = dlopen(LV_TIMECODE_DIR "/Tidereel.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto prepare = reinterpret_cast<PrepareTimecodeReaderInstanceFn>(dlsym(library, kPrepareTimecodeReaderInstanceName));
  ASSERT_EQ(prepare(&GUID_NULL, &IID_ITimecode, unbound.ppv()), S_OK);
  ComPtr<IBaseFilter> grabber;
  EXPECT_EQ(unbound->AttachToGraph(graph, capture, &grabber.p()), E_FAIL) << "before SetDevice";
  EXPECT_EQ(FilterCount(), 1);
  // The reader's code lives in the library, so its last reference has to go before dlclose.
  unbound.Reset();
  dlclose(library);

  ASSERT_TRUE(host.Load(LV_TIMECODE_DIR, capture)) << host.Error();
  // A null graph is refused without using up the device's pin: the attach on the next line still
  // succeeds.
  EXPECT_EQ(host.Reader()->AttachToGraph(nullptr, capture, &grabber.p()), E_FAIL);
  ASSERT_EQ(host.Reader()->AttachToGraph(graph, capture, &grabber.p()), S_OK);
  EXPECT_EQ(FilterCount(), 2);
  // The device's pin is taken now: connecting a second grabber fails and takes it out again.
  ComPtr<IBaseFilter> second;
  EXPECT_TRUE(FAILED(host.Reader()->AttachToGraph(graph, capture, &second.p())));
  EXPECT_EQ(FilterCount(), 2);
  EXPECT_EQ(second.get(), nullptr);
}

// The second callback only counts. Its counter is atomic because it is raised during streaming,
// and it is kept apart from g_calls so that both targets can be shown to have been reached.
std::atomic<int> g_otherCalls{0};
void OnTimecodeElsewhere(const REFERENCE_TIME*, const char*) { ++g_otherCalls; }

TEST_F(TidereelTest, CallbackChangesWhileTheGraphStopsAndRunsAgain) {
  DvTestSettings settings;
  settings.intervalMs = 2;
  DvTestCapture* device = nullptr;
  ComPtr<IBaseFilter> capture = DvTestCapture::Create(settings, &device);
  Add(capture, u"DV Camcorder");
  ASSERT_TRUE(host.Load(LV_TIMECODE_DIR, capture)) << host.Error();
  ComPtr<IBaseFilter> grabber;
  ASSERT_EQ(host.Reader()->AttachToGraph(graph, capture, &grabber.p()), S_OK);
  ASSERT_EQ(host.Reader()->SetCallback(&OnTimecode), S_OK);
  LONG alive = 0;
  ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(&alive);
  Add(ComPtr<IBaseFilter>(sink.get()), u"Sink");
  ASSERT_EQ(graph->ConnectDirect(lvtest::Pin(grabber, u"Output"), lvtest::Pin(sink.get(), u"Input"), nullptr), S_OK);

  // The fixture clears g_calls but not this counter, so the test resets it before the first run.
  g_otherCalls = 0;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(control->Run(), S_OK);
    // Another thread of the host registers its callbacks while samples flow.
    std::thread host([&] {
      // Even steps register the counting callback and odd ones the recording one, so each round
      // ends on OnTimecode after step 49. Fifty sleeps of at least 1 ms span many samples at a 2
      // ms interval.
      for (int i = 0; i < 50; ++i) {
        // The local thread is also called host and hides the fixture's member, hence this->.
        ASSERT_EQ(this->host.Reader()->SetCallback(i % 2 ? &OnTimecode : &OnTimecodeElsewhere), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    // Joining before Stop keeps the changes within the running phase and makes sure the thread no
    // longer uses the reader when the round ends.
    host.join();
    ASSERT_EQ(control->Stop(), S_OK);
  }
  EXPECT_GT(g_otherCalls.load(), 0);
  EXPECT_EQ(static_cast<LONG>(sink->Received().size()), device->Source()->Delivered());
  // Over all three rounds, each timecode read from the device must have reached exactly one of the
  // two callbacks: a change may redirect a call but not lose or double it.
  EXPECT_EQ(static_cast<int>(Calls().size()) + g_otherCalls.load(), device->TimecodeCalls());
}

TEST_F(TidereelTest, TestPatternDeviceHasNoTimecode) {
  ASSERT_EQ(RegisterCaptureDevices(), S_OK);
  std::vector<CaptureDeviceEntry> devices = ListCaptureDevices(CLSID_VideoInputDeviceCategory);
  ASSERT_FALSE(devices.empty());
  ASSERT_EQ(devices.back().friendlyName, u"Test Pattern");
  ComPtr<IBaseFilter> pattern;
  ASSERT_EQ(devices.back().create(IID_IBaseFilter, pattern.ppv()), S_OK);
  EXPECT_FALSE(host.Load(LV_TIMECODE_DIR, pattern));
  EXPECT_EQ(host.Error(), lvtest::kNoTimecodePlugin);
  EXPECT_EQ(host.Reader(), nullptr);
  // One library was tried, so the failure comes from the plug-in turning the device down and not
  // from an empty folder.
  EXPECT_EQ(host.Tried().size(), 1u);
}

}  // namespace
