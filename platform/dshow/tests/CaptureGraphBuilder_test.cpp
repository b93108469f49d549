// The capture graph builder: pins by direction, category, type and index; rendering a stream;
// the interface search up and down the graph.
#include "platform/dshow/CaptureGraphBuilder.h"

#include <gtest/gtest.h>

#include "DShowTestKit.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/testsupport/ClockSource.h"

namespace lvtest {
namespace {

// Each test starts with a builder already tied to the fixture's graph, so the filters that Add
// puts in that graph can be found and connected by the builder.
class CaptureGraphBuilderTest : public DShowTest {
 public:
  CaptureGraphBuilderTest() {
    builder = CreateSystem<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    EXPECT_EQ(builder->SetFiltergraph(graph), S_OK);
  }
  ComPtr<IBaseFilter> AddSource(const GUID& category, LPCWSTR name) {
    // The pointer from Create is turned into an IBaseFilter holder with a reference of its own, so
    // the filter outlives the temporary that Create returned.
    return Add(ComPtr<IBaseFilter>(ClockSource::Create(category).get()), name);
  }

  ComPtr<ICaptureGraphBuilder2> builder;
};

TEST_F(CaptureGraphBuilderTest, TheGraphIsSetOnceAndMadeWhenNoneWasSet) {
  // Even the graph already set is refused a second time.
  EXPECT_EQ(builder->SetFiltergraph(graph), E_UNEXPECTED);
  // Null gives E_POINTER although a graph is set, so the argument is judged before the builder's
  // state.
  EXPECT_EQ(builder->SetFiltergraph(nullptr), E_POINTER);
  ComPtr<IGraphBuilder> got;
  ASSERT_EQ(builder->GetFiltergraph(&got.p()), S_OK);
  // The two pointers have different interface types; casting both to their common base
  // IFilterGraph makes them comparable.
  EXPECT_EQ(static_cast<IFilterGraph*>(got.get()), static_cast<IFilterGraph*>(graph.get()));

  ComPtr<ICaptureGraphBuilder2> fresh = CreateSystem<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  ComPtr<IGraphBuilder> made;
  // With no graph set, asking for one makes the builder create it.
  ASSERT_EQ(fresh->GetFiltergraph(&made.p()), S_OK);
  EXPECT_TRUE(made);
}

TEST_F(CaptureGraphBuilderTest, FindPinSelectsByDirectionCategoryTypeConnectionAndIndex) {
  ComPtr<IBaseFilter> source = AddSource(PIN_CATEGORY_CAPTURE, u"SOURCE");
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  struct Case {
    const char* what;
    IBaseFilter* filter;
    PIN_DIRECTION direction;
    const GUID* category;
    const GUID* type;
    // TRUE leaves connected pins out; with FALSE a connected pin can match too.
    BOOL unconnected;
    // Counts from 0 among the pins that pass the other tests, so index 1 on a source with one
    // output finds nothing.
    int index;
    LPCWSTR found;  // null: E_FAIL
  };
  // Null for category or type means no condition on it. The last row shows that a pin without a
  // category is not ruled out by one: the tee's output is found when a capture pin is asked for.
  const Case cases[] = {
      {"capture output", source, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, TRUE, 0, u"Capture"},
      {"no preview pin", source, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, TRUE, 0, nullptr},
      {"video type", source, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, 0, u"Capture"},
      {"no audio", source, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0, nullptr},
      {"no input", source, PINDIR_INPUT, nullptr, nullptr, FALSE, 0, nullptr},
      {"second output", source, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 1, nullptr},
      {"tee input", tee, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, u"Input"},
      {"uncategorised pins match a category", tee, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, TRUE, 0, u"Output1"},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, as the assertions in the loop are the same for all
    // rows.
    SCOPED_TRACE(c.what);
    ComPtr<IPin> pin;
    const HRESULT hr = builder->FindPin(c.filter, c.direction, c.category, c.type, c.unconnected, c.index, &pin.p());
    if (!c.found) {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_FALSE(pin);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(pin.get(), Pin(c.filter, c.found).get());
  }

  ComPtr<IPin> pin;
  // Connects the source straight to the tee, as no middle filter is given; the checks below need
  // both pins to be connected.
  ASSERT_EQ(builder->RenderStream(nullptr, nullptr, source, nullptr, tee), S_OK);
  EXPECT_EQ(builder->FindPin(tee, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &pin.p()), E_FAIL) << "connected";
  EXPECT_EQ(builder->FindPin(tee, PINDIR_INPUT, nullptr, &MEDIATYPE_Video, FALSE, 0, &pin.p()), S_OK)
      << "a connected pin has its connection's type";
  ComPtr<IPin> capture = Pin(source, u"Capture");
  // The first argument may be a pin instead of a filter; the conditions are then tested on that
  // pin.
  EXPECT_EQ(builder->FindPin(capture, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &pin.p()), S_OK) << "a pin itself";
  EXPECT_EQ(pin.get(), capture.get());
}

TEST_F(CaptureGraphBuilderTest, RenderStreamConnectsByCategoryThroughAnIntermediateFilter) {
  ComPtr<IBaseFilter> source = AddSource(PIN_CATEGORY_CAPTURE, u"SOURCE");
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_VideoRenderer, u"Renderer");
  // The source has a capture pin only, so the category fails and the pin stays free for the next
  // call.
  EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, source, nullptr, renderer), E_FAIL);
  // The middle filter makes two connections out of one call: source to tee, then tee to renderer.
  // The two checks below follow the peers to prove both.
  EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, tee, renderer), S_OK);
  EXPECT_EQ(OwnerOf(PeerOf(Pin(source, u"Capture"))).get(), tee.get());
  EXPECT_EQ(OwnerOf(PeerOf(Pin(tee, u"Output1"))).get(), renderer.get());
  EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, source, nullptr, renderer), E_FAIL)
      << "the capture pin is taken";
  // Neither a middle filter nor a renderer is given, and the builder refuses instead of choosing
  // one.
  EXPECT_EQ(builder->RenderStream(nullptr, nullptr, source, nullptr, nullptr), E_INVALIDARG);

  // A source made with the preview category has a pin that the same request failed to find on the
  // capture source above.
  ComPtr<IBaseFilter> preview = AddSource(PIN_CATEGORY_PREVIEW, u"PREVIEW");
  ComPtr<IBaseFilter> null = AddSystem(CLSID_NullRenderer, u"Null");
  EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, preview, nullptr, null), S_OK);
}

TEST_F(CaptureGraphBuilderTest, FindInterfaceSearchesTheFilterThenUpstreamAndDownstream) {
  ComPtr<IBaseFilter> source = AddSource(PIN_CATEGORY_CAPTURE, u"SOURCE");
  ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Tee");
  ComPtr<IBaseFilter> mixer = AddSystem(CLSID_VideoMixingRenderer, u"Mixer");
  // Builds the chain source, tee, mixer that the searches below walk in both directions.
  ASSERT_EQ(builder->RenderStream(nullptr, nullptr, source, tee, mixer), S_OK);

  ComPtr<IUnknown> found;
  EXPECT_EQ(builder->FindInterface(nullptr, nullptr, mixer, IID_IVMRFilterConfig, found.ppv()), S_OK);
  EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, mixer, IID_IVMRFilterConfig, found.ppv()),
            E_NOINTERFACE)
      << "up only leaves the filter itself out";
  // The interface sits on the source's output pin and not on a filter, so the search has to look
  // at pins as it passes the tee.
  EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, mixer, IID_IKsPropertySet, found.ppv()), S_OK)
      << "the capture pin, two filters up";
  // The source does not offer the mixer's interface; it is found by following the capture pin
  // through the tee to the mixer.
  EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, IID_IVMRFilterConfig, found.ppv()),
            S_OK)
      << "down from the capture pin";
  // The same interface that was found upstream lies on the other side of the tee, so a search
  // downstream only must miss it.
  EXPECT_EQ(builder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, tee, IID_IKsPropertySet, found.ppv()), E_NOINTERFACE);
  EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_PREVIEW, nullptr, source, IID_IVMRFilterConfig, found.ppv()),
            E_NOINTERFACE)
      << "no preview pin to search from";
}

}  // namespace
}  // namespace lvtest
