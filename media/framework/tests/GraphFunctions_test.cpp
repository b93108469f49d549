// The graph-building functions on the graph manager with system and test filters.
#include "media/framework/GraphFunctions.h"

#include <gtest/gtest.h>

#include "GraphTestKit.h"
#include "media/framework/MediaType.h"
#include "platform/dshow/PinWalk.h"
#include "platform/dshow/SystemFilter.h"
#include "platform/dshow/testsupport/ClockSource.h"

namespace lvtest {
namespace {

// Two outputs, "Audio" (PCM) then "Video" (the small RGB32 type); nothing streams.
class DualOutput final : public SystemFilter {
 public:
  // Attach takes over the reference the new object starts with and adds none, so the returned
  // pointer is the only owner.
  static ComPtr<IBaseFilter> Create() {
    ComPtr<IBaseFilter> filter;
    filter.Attach(new DualOutput());
    return filter;
  }

 private:
  class Output final : public SystemOutputPin {
   public:
    Output(SystemFilter& filter, std::u16string name, ryxcommon::DS::MediaType type)
        : SystemOutputPin(filter, std::move(name)), type_(std::move(type)) {}

   protected:
    // Only the major type is compared, so any video type passes the video pin and any audio type
    // the audio pin. S_FALSE counts as a refusal here, although it is a success code to SUCCEEDED.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override { return type.majortype == type_.majortype ? S_OK : S_FALSE; }
    // The list points at the pin's own member, so its entries are valid only as long as the pin
    // lives.
    std::vector<const AM_MEDIA_TYPE*> ProposedTypes() override { return {&type_}; }
    // Agreeing without choosing an allocator is enough, because these pins are connected but never
    // deliver a sample.
    HRESULT DecideAllocator(IMemInputPin*) override { return S_OK; }

   private:
    ryxcommon::DS::MediaType type_;
  };

  DualOutput() : SystemFilter(nullptr, GUID_NULL) {
    ryxcommon::DS::MediaType audio;
    audio.majortype = MEDIATYPE_Audio;
    audio.subtype = MEDIASUBTYPE_PCM;
    // Audio has to be added first: the tests rely on the output that a video renderer refuses
    // being tried before the one it accepts.
    AddPin<Output>(u"Audio", audio);
    AddPin<Output>(u"Video", SmallVideo());
  }
};

class GraphFunctionsTest : public GraphTest {
 public:
  ComPtr<IBaseFilter> AddSource(LPCWSTR name = u"SOURCE") {
    return Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE).get()), name);
  }
  // False also covers a pin name that finds a pin without a peer, so it checks one end only. Tests
  // for half connections ask on both sides.
  bool Connected(IBaseFilter* filter, LPCWSTR pin) { return PeerOf(PinOf(filter, pin)).get() != nullptr; }
  // "SOURCE" -> "Tee" -> "Null".
  void BuildSourceTeeRenderer(ComPtr<IBaseFilter>* source, ComPtr<IBaseFilter>* tee, ComPtr<IBaseFilter>* renderer) {
    *source = AddSource();
    *tee = AddSystem(CLSID_InfTee, u"Tee");
    *renderer = AddSystem(CLSID_NullRenderer, u"Null");
    // A failing ASSERT leaves only this helper and not the test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(ConnectDirect(graph, *source, *tee), S_OK);
    ASSERT_EQ(ConnectDirect(graph, *tee, *renderer), S_OK);
  }
};

TEST_F(GraphFunctionsTest, ConnectDirectTakesTheSecondOutputWhenTheFirstIsRefused) {
  ComPtr<IBaseFilter> dual = Add(DualOutput::Create(), u"Dual");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_VideoRenderer, u"Renderer");
  // The refused audio pin must not end the search, nor may it be left connected after the attempt.
  EXPECT_EQ(ConnectDirect(graph, dual, renderer), S_OK);
  EXPECT_FALSE(Connected(dual, u"Audio"));
  EXPECT_TRUE(Connected(dual, u"Video"));
}

TEST_F(GraphFunctionsTest, ConnectDirectFailsWithoutAFreeInputOrAnAcceptingPair) {
  ComPtr<IBaseFilter> first = AddSource(u"First");
  ComPtr<IBaseFilter> second = AddSource(u"Second");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Null");
  // This takes the single input of the null renderer, which leaves the second source nothing to
  // connect to.
  ASSERT_EQ(ConnectDirect(graph, first, renderer), S_OK);
  EXPECT_EQ(ConnectDirect(graph, second, renderer), E_FAIL) << "the renderer's only input is taken";

  ComPtr<IBaseFilter> dual = Add(DualOutput::Create(), u"Dual");
  ComPtr<IBaseFilter> video = AddSystem(CLSID_VideoRenderer, u"Video");
  ASSERT_EQ(ConnectDirect(graph, dual, video), S_OK);
  ComPtr<IBaseFilter> other = AddSystem(CLSID_VideoRenderer, u"Other");
  EXPECT_EQ(ConnectDirect(graph, dual, other), E_FAIL) << "only the refused audio output is left";
}

TEST_F(GraphFunctionsTest, RepeatedConnectDirectUsesTheFreeOutputsInOrder) {
  ComPtr<IBaseFilter> source = AddSource();
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  ASSERT_EQ(ConnectDirect(graph, source, tee), S_OK);
  ComPtr<IBaseFilter> a = AddSystem(CLSID_NullRenderer, u"A");
  ComPtr<IBaseFilter> b = AddSystem(CLSID_NullRenderer, u"B");
  ASSERT_EQ(ConnectDirect(graph, tee, a), S_OK);
  ASSERT_EQ(ConnectDirect(graph, tee, b), S_OK);
  // Follows the connection from the tee's pin to its peer and on to the filter that owns it. The
  // first call must have used Output1 and the second Output2, the pin that the first connection
  // added.
  EXPECT_EQ(OwnerOf(PeerOf(PinOf(tee, u"Output1"))).get(), a.get());
  EXPECT_EQ(OwnerOf(PeerOf(PinOf(tee, u"Output2"))).get(), b.get());
}

TEST_F(GraphFunctionsTest, ConnectPinToFilterTakesTheFirstFreeInput) {
  ComPtr<IBaseFilter> source = AddSource();
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Null");
  EXPECT_EQ(EnumerateFilterPins(graph, PinOf(source, u"Capture"), renderer), S_OK);
  ComPtr<IBaseFilter> other = AddSource(u"Other");
  // The renderer's input was taken by the first source, and the function must fail instead of
  // replacing that connection.
  EXPECT_EQ(ConnectPinToFilter(graph, PinOf(other, u"Capture"), renderer), E_FAIL);
}

TEST_F(GraphFunctionsTest, RemoveFiltersDownstreamThroughATeeRemovesBothBranches) {
  ComPtr<IBaseFilter> source = AddSource();
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  // This puts a second filter into one branch, so the removal has to go deeper than the tee's
  // direct neighbours.
  ComPtr<IBaseFilter> pass = Add(ComPtr<IBaseFilter>(PassThroughTransform::Create(&alive).get()), u"Pass");
  ComPtr<IBaseFilter> first = AddSystem(CLSID_NullRenderer, u"First");
  ComPtr<IBaseFilter> second = AddSystem(CLSID_NullRenderer, u"Second");
  ASSERT_EQ(ConnectDirect(graph, source, tee), S_OK);
  ASSERT_EQ(ConnectDirect(graph, tee, pass), S_OK);
  ASSERT_EQ(ConnectDirect(graph, pass, first), S_OK);
  ASSERT_EQ(ConnectDirect(graph, tee, second), S_OK);

  // The filter passed in stays. Of five filters in the graph, the tee, the transform and both
  // renderers go, which leaves 1.
  EXPECT_EQ(RemoveFiltersDownstreamFromSources(graph, source), S_OK);
  EXPECT_EQ(FilterCount(), 1);
  EXPECT_TRUE(Find(u"SOURCE"));
  EXPECT_FALSE(Connected(source, u"Capture"));
  for (IBaseFilter* gone : {tee.get(), pass.get(), first.get(), second.get()}) {
    FILTER_INFO info{};
    ASSERT_EQ(gone->QueryFilterInfo(&info), S_OK);
    // QueryFilterInfo hands out its graph pointer with a reference. It is null here, so nothing
    // has to be released.
    EXPECT_EQ(info.pGraph, nullptr) << "a removed filter has left the graph";
  }
}

TEST_F(GraphFunctionsTest, RemoveFiltersDownstreamFromSourcesRefusesANullFilter) {
  EXPECT_EQ(RemoveFiltersDownstreamFromSources(graph, nullptr), E_FAIL);
}

TEST_F(GraphFunctionsTest, RemoveFilterAndDownstreamTakesTheFilterWithItsBranch) {
  ComPtr<IBaseFilter> source, tee, renderer;
  ASSERT_NO_FATAL_FAILURE(BuildSourceTeeRenderer(&source, &tee, &renderer));
  // Here the filter passed in goes too: three filters minus the tee and the renderer leave the
  // source, whose output must be free again.
  EXPECT_EQ(RemoveFilterAndDownstream(graph, tee), S_OK);
  EXPECT_EQ(FilterCount(), 1);
  EXPECT_FALSE(Connected(source, u"Capture"));
  // The local pointer keeps the tee alive after its removal, so the second call works on a valid
  // object that just isn't in the graph.
  EXPECT_EQ(RemoveFilterAndDownstream(graph, tee), VFW_E_NOT_FOUND) << "RemoveFilter's failure is the result";
}

TEST_F(GraphFunctionsTest, RemoveAndDisconnectFilterLeavesNoHalfConnection) {
  ComPtr<IBaseFilter> source, tee, renderer;
  ASSERT_NO_FATAL_FAILURE(BuildSourceTeeRenderer(&source, &tee, &renderer));
  // Only the tee goes and the renderer stays. Its neighbours on both sides must have lost their
  // peers, or they could not be connected again.
  EXPECT_EQ(RemoveAndDisconnectFilter(graph, tee), S_OK);
  EXPECT_FALSE(Connected(source, u"Capture"));
  EXPECT_FALSE(Connected(renderer, u"In"));
  EXPECT_FALSE(Find(u"Tee"));
}

TEST_F(GraphFunctionsTest, ConnectWithCategoryRendersAndFallsBackOnlyWhenAsked) {
  ComPtr<ICaptureGraphBuilder2> builder = CreateSystem<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  // The builder must know the graph before it renders, since the filters to connect live there.
  ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
  ComPtr<IBaseFilter> source = AddSource();
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Null");
  EXPECT_EQ(ConnectWithCategory(builder, source, renderer, &PIN_CATEGORY_PREVIEW), E_FAIL)
      << "the source has no preview pin";
  // The same call with the last argument set succeeds by connecting without the category. It also
  // shows that the failed attempt left the renderer's input free.
  EXPECT_EQ(ConnectWithCategory(builder, source, renderer, &PIN_CATEGORY_PREVIEW, true), S_OK);
  EXPECT_TRUE(Connected(renderer, u"In"));

  ComPtr<IBaseFilter> other = AddSource(u"Other");
  ComPtr<IBaseFilter> second = AddSystem(CLSID_NullRenderer, u"Second");
  EXPECT_EQ(ConnectWithCategory(builder, other, second, &PIN_CATEGORY_CAPTURE), S_OK);
  ComPtr<IBaseFilter> third = AddSource(u"Third");
  ComPtr<IBaseFilter> last = AddSystem(CLSID_NullRenderer, u"Last");
  // A null category places no demand on the pin, so this succeeds without asking for the fallback.
  EXPECT_EQ(ConnectWithCategory(builder, third, last, nullptr), S_OK);
}

}  // namespace
}  // namespace lvtest
