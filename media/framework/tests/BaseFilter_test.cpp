/*
 * Checks the base filter's COM and streaming rules through small concrete test filters. The first
 * half covers creation, aggregation and identity, with a counter of living objects to show that
 * nothing leaks. The outer object and the clock live on the stack and only count references, so a
 * test can read the exact balance after each call. The rest covers the clock, pin lookup and graph
 * information, then drives a connected transform through stop, pause and run while a counting
 * allocator records commits and decommits.
 */
#include "media/framework/BaseFilter.h"

#include <gtest/gtest.h>

#include <string>

#include "FilterTestKit.h"

namespace lvtest {
namespace {

using ryxcommon::DS::BaseFilter;

// An aggregating object: answers IUnknown itself and everything else through the inner unknown.
class OuterObject : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The outer object must answer IUnknown itself, so that the aggregate has one identity
    // whichever interface is asked.
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  // Nothing is deleted at zero, as the object lives on the stack. A count back at 0 shows that
  // references were balanced.
  ULONG Release() override { return static_cast<ULONG>(--references); }

  LONG references = 0;
  // The reference that keeps the aggregated filter alive; resetting it destroys the filter.
  ComPtr<IUnknown> inner;
};

// A clock that is only held, not read: its time methods are not implemented, and its count shows
// who keeps it.
class CountingClock : public IReferenceClock {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HRESULT GetTime(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

  LONG references = 0;
};

struct CreationCase {
  const char* name;
  bool aggregated;
  IID iid;
  HRESULT expected;
};

class FilterCreation : public ::testing::TestWithParam<CreationCase> {};

// A failed creation must clear the out pointer and leave no object behind. A successful one leaves
// exactly one object, which goes away with the single reference returned.
TEST_P(FilterCreation, FollowsTheAggregationRule) {
  const CreationCase& c = GetParam();
  LONG alive = 0;
  OuterObject outer;
  void* object = &outer;  // anything but null, to see it cleared
  EXPECT_EQ(PassThroughTransform::CreateInstance(&alive, c.aggregated ? &outer : nullptr, c.iid, &object), c.expected);
  if (FAILED(c.expected)) {
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(alive, 0) << "a failed creation left an object alive";
    return;
  }
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(alive, 1);
  // In the aggregated case this is the inner unknown, which counts for the filter itself and not
  // for the outer object, so releasing it ends the filter.
  static_cast<IUnknown*>(object)->Release();
  EXPECT_EQ(alive, 0);
}

// By the COM rule an aggregated object may only be asked for IUnknown at creation, since the outer
// object needs the inner unknown to control its life.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterCreation,
    ::testing::Values(CreationCase{"Plain", false, IID_IBaseFilter, S_OK},
                      CreationCase{"PlainInner", false, IID_IUnknown, S_OK},
                      CreationCase{"MissingInterface", false, IID_IMemInputPin, E_NOINTERFACE},
                      CreationCase{"AggregatedWrongIid", true, IID_IBaseFilter, E_INVALIDARG},
                      CreationCase{"AggregatedInner", true, IID_IUnknown, S_OK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BaseFilterTest, NullOutPointerIsRefused) {
  LONG alive = 0;
  EXPECT_EQ(PassThroughTransform::CreateInstance(&alive, nullptr, IID_IBaseFilter, nullptr), E_POINTER);
  EXPECT_EQ(alive, 0);
}

TEST(BaseFilterTest, AggregatedFilterIsCountedByItsOuterObject) {
  LONG alive = 0;
  OuterObject outer;
  ASSERT_EQ(PassThroughTransform::CreateInstance(&alive, &outer, IID_IUnknown, outer.inner.ppv()), S_OK);
  // Creation must leave no reference on the outer object, or the two would keep each other alive.
  EXPECT_EQ(outer.references, 0);
  {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, filter.ppv()), S_OK);
    // The interface came from the inner unknown, but its reference is counted on the outer object.
    EXPECT_EQ(outer.references, 1);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, identity.ppv()), S_OK);
    EXPECT_EQ(identity.get(), &outer);
    // A pin counts on the filter, so on the outer object too.
    ComPtr<IPin> pin = PinOf(filter, u"Input");
    // One reference each for the filter interface, the identity and the pin.
    EXPECT_EQ(outer.references, 3);
  }
  EXPECT_EQ(outer.references, 0);
  // The outer count at zero does not end the filter; the inner unknown still holds it.
  EXPECT_EQ(alive, 1);
  outer.inner.Reset();
  EXPECT_EQ(alive, 0);
}

TEST(BaseFilterTest, InnerUnknownAnswersTheFilterInterfaces) {
  LONG alive = 0;
  ComPtr<IUnknown> inner;
  ASSERT_EQ(PassThroughTransform::CreateInstance(&alive, nullptr, IID_IUnknown, inner.ppv()), S_OK);
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(inner->QueryInterface(IID_IBaseFilter, filter.ppv()), S_OK);
  // The three interfaces form one inheritance chain, so they share a single pointer.
  for (const IID& iid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist}) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(inner->QueryInterface(iid, answer.ppv()), S_OK);
    EXPECT_EQ(static_cast<void*>(answer.get()), static_cast<void*>(filter.get()));
  }
  for (const IID& iid : {IID_IPersistStream, IID_ISpecifyPropertyPages, IID_IPin}) {
    // Starts as a valid address to show that a refused query sets it to null. IPin is among those
    // refused because pins are objects of their own.
    void* answer = &alive;
    EXPECT_EQ(inner->QueryInterface(iid, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
  }
  EXPECT_EQ(inner->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
}

TEST(BaseFilterTest, ObjectCounterFollowsTheFilterLife) {
  LONG alive = 0;
  ComPtr<PassThroughTransform> first = PassThroughTransform::Create(&alive);
  ComPtr<PassThroughTransform> second = PassThroughTransform::Create(&alive);
  EXPECT_EQ(alive, 2);
  first.Reset();
  EXPECT_EQ(alive, 1);
  second.Reset();
  EXPECT_EQ(alive, 0);
}

// The two test filters are created without an object counter, which Create accepts as null. Each
// has its own class ID.
TEST(BaseFilterTest, IdentityAndVendor) {
  ComPtr<PassThroughTransform> filter = PassThroughTransform::Create(nullptr);
  CLSID first{}, second{};
  EXPECT_EQ(filter->GetClassID(&first), S_OK);
  ComPtr<RecordingSink> sink = RecordingSink::Create(nullptr);
  EXPECT_EQ(sink->GetClassID(&second), S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(filter->GetClassID(nullptr), E_POINTER);
  LPWSTR vendor = nullptr;
  EXPECT_EQ(filter->QueryVendorInfo(&vendor), E_NOTIMPL);
}

TEST(BaseFilterTest, SyncSourceHoldsOneReference) {
  ComPtr<PassThroughTransform> filter = PassThroughTransform::Create(nullptr);
  CountingClock first, second;
  EXPECT_EQ(filter->SetSyncSource(&first), S_OK);
  // Setting the same clock again must not add a second reference.
  EXPECT_EQ(filter->SetSyncSource(&first), S_OK);
  EXPECT_EQ(first.references, 1);
  {
    ComPtr<IReferenceClock> held;
    EXPECT_EQ(filter->GetSyncSource(&held.p()), S_OK);
    EXPECT_EQ(held.get(), &first);
    // The getter adds a reference for the caller, which ends with this scope.
    EXPECT_EQ(first.references, 2);
  }
  EXPECT_EQ(filter->SetSyncSource(&second), S_OK);
  EXPECT_EQ(first.references, 0);
  EXPECT_EQ(second.references, 1);
  // The clocks are declared after the filter and so are destroyed before it. The filter has to let
  // go of them here, or it would later release a dead object.
  EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
  EXPECT_EQ(second.references, 0);
  // Having no clock is a success with a null result, not an error.
  IReferenceClock* none = &first;
  EXPECT_EQ(filter->GetSyncSource(&none), S_OK);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(filter->GetSyncSource(nullptr), E_POINTER);
}

TEST(BaseFilterTest, FindPinComparesIdsExactly) {
  LONG alive = 0;
  ComPtr<PassThroughTransform> filter = PassThroughTransform::Create(&alive);
  ComPtr<IPin> pin;
  EXPECT_EQ(filter->FindPin(u"Output", &pin.p()), S_OK);
  EXPECT_EQ(pin.get(), static_cast<IPin*>(filter->GetPin(1)));
  // A borrowed copy of a valid pin pointer, to show that a failed lookup clears it. The lookup
  // fails on the case of one letter.
  IPin* missing = pin.get();
  EXPECT_EQ(filter->FindPin(u"output", &missing), VFW_E_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(filter->FindPin(nullptr, &missing), E_POINTER);
  EXPECT_EQ(filter->FindPin(u"Input", nullptr), E_POINTER);
}

TEST(BaseFilterTest, FilterInfoCarriesTheNameCutToFitAndTheGraph) {
  ComPtr<PassThroughTransform> filter = PassThroughTransform::Create(nullptr);
  TestGraph graph;
  const std::u16string longName(200, u'x');
  ASSERT_EQ(filter->JoinFilterGraph(&graph, longName.c_str()), S_OK);
  FILTER_INFO info{};
  ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
  // The 200 characters are cut to leave room for the terminating zero within MAX_FILTER_NAME.
  EXPECT_EQ(std::u16string(info.achName), longName.substr(0, MAX_FILTER_NAME - 1));
  EXPECT_EQ(info.pGraph, &graph);
  // This reference belongs to info and is released below. The filter adds none for the graph it
  // joined, since a graph holds its filters and a counted link back would form a cycle.
  EXPECT_EQ(graph.References(), 1);
  info.pGraph->Release();

  // Joining a null graph is how a filter leaves; name and graph are both empty afterwards.
  ASSERT_EQ(filter->JoinFilterGraph(nullptr, nullptr), S_OK);
  ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.achName[0], 0);
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_POINTER);
}

class FilterStateTest : public FilterChainTest {
 protected:
  void SetUp() override {
    // The allocator has to be offered before connecting, because the pins agree on one while they
    // connect.
    sink->OfferAllocator(&countingAllocator);
    ConnectAll();
  }
  FILTER_STATE StateOf(IBaseFilter* filter) {
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    return state;
  }
};

// One call and what must hold after it. The commit and decommit counts are totals since the start
// of the test, not changes made by the step.
struct StateStep {
  const char* call;
  REFERENCE_TIME start;  // for Run
  FILTER_STATE state;
  int commits;
  int decommits;
  REFERENCE_TIME storedStart;
};

// The steps run on one filter, so each depends on those before it. The allocator is committed only
// on leaving the stopped state and decommitted only on returning to it. Run stores its start time
// unless the filter is already running: 9 replaces 5 after a pause, but 11 is ignored, and
// stopping keeps the 9.
TEST_F(FilterStateTest, StartStreamingCommitsTheOutputAllocatorOnce) {
  const StateStep steps[] = {
      {"Stop", 0, State_Stopped, 0, 0, 0},      {"Run", 5, State_Running, 1, 0, 5},
      {"Pause", 0, State_Paused, 1, 0, 5},      {"Run", 9, State_Running, 1, 0, 9},
      {"Run", 11, State_Running, 1, 0, 9},      {"Stop", 0, State_Stopped, 1, 1, 9},
      {"Stop", 0, State_Stopped, 1, 1, 9},      {"Pause", 0, State_Paused, 2, 1, 9},
      {"Pause", 0, State_Paused, 2, 1, 9},      {"Stop", 0, State_Stopped, 2, 2, 9},
  };
  for (const StateStep& step : steps) {
    SCOPED_TRACE(std::string(step.call) + " to " + std::to_string(step.state));
    const std::string call = step.call;
    const HRESULT hr = call == "Run" ? transform->Run(step.start) : call == "Pause" ? transform->Pause() : transform->Stop();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(StateOf(transform), step.state);
    EXPECT_EQ(countingAllocator.commits, step.commits);
    EXPECT_EQ(countingAllocator.decommits, step.decommits);
    EXPECT_EQ(transform->StreamStartTime(), step.storedStart);
  }
}

// A failed commit must be reported by Pause and by Run from stopped, with the state unchanged. The
// filter can then be started as soon as the allocator commits again.
TEST_F(FilterStateTest, FailedCommitKeepsTheFilterStopped) {
  countingAllocator.commitResult = E_OUTOFMEMORY;
  EXPECT_EQ(transform->Pause(), E_OUTOFMEMORY);
  EXPECT_EQ(StateOf(transform), State_Stopped);
  EXPECT_EQ(transform->Run(0), E_OUTOFMEMORY);
  EXPECT_EQ(StateOf(transform), State_Stopped);
  countingAllocator.commitResult = S_OK;
  EXPECT_EQ(transform->Run(0), S_OK);
  EXPECT_EQ(StateOf(transform), State_Running);
}

TEST_F(FilterStateTest, GetStateNeedsAnOutPointer) { EXPECT_EQ(transform->GetState(0, nullptr), E_POINTER); }

}  // namespace
}  // namespace lvtest
