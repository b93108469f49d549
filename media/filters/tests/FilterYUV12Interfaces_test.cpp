// The private interfaces, persistence, offered types and connection rules of the two planar
// 4:2:0 conversion filters, each built through its creation entry.
#include <gtest/gtest.h>

#include <cstring>

#include "VideoGraphKit.h"
#include "media/filters/IYUV12.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/VideoInfo.h"
#include "media/framework/testsupport/MemoryStream.h"
#include "platform/com/TaskMemory.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;
using ryxds::IYUV12Operations;

// One row of expectations, used as the parameter of every test below, so a filter is described
// here once and the tests stay the same for both.
struct FilterKind {
  const char* name;
  HRESULT (*create)(IUnknown*, REFIID, void**);
  IID iid;
  CLSID propertyPage;
  // The persistence test stores IYUV as the changed value, so a row whose default were IYUV would
  // find nothing dirty there.
  GUID defaultSubtype;
  // Compared element by element with what the input pin enumerates, so the order counts as well as
  // the content.
  std::vector<GUID> inputs;
  // The order is checked here too, and the first entry also serves as the subtype of the sized
  // types given to QueryAccept.
  std::vector<GUID> outputs;
  GUID connectedInput;  // the source's type in the connection cases
  // Whether the output pin, and its peer, stay connected once the input pin is disconnected.
  bool outputSurvivesInputDisconnect;
};

const FilterKind kKinds[] = {
    {"YV12", CreateInstance_YUV12, IID_IYUV12, GuidFromText("{F2D86B57-C675-11DA-97AD-00508DEF94A4}"),
     MEDIASUBTYPE_YV12,
     {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YVYU},
     {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV},
     MEDIASUBTYPE_YUY2,
     false},
    {"Conversion", CreateInstance_YUV12Conversion, IID_IYUV12Conversion,
     GuidFromText("{071AA725-EC04-11DA-97D6-00508DEF94A4}"), MEDIASUBTYPE_RGB24,
     {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV},
     {MEDIASUBTYPE_YV12, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YVYU, MEDIASUBTYPE_I420,
      MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB565},
     MEDIASUBTYPE_I420,
     true},
};

std::vector<GUID> Subtypes(const std::vector<MediaType>& types) {
  std::vector<GUID> subtypes;
  for (const MediaType& type : types) subtypes.push_back(type.subtype);
  return subtypes;
}

// Walks the pin's enumerator one type at a time and returns copies that the caller owns. The loop
// ends at the first result other than S_OK, which is what Next gives when fewer types are left
// than were asked for.
std::vector<MediaType> PinTypes(IPin* pin) {
  std::vector<MediaType> types;
  ComPtr<IEnumMediaTypes> list;
  pin->EnumMediaTypes(&list.p());
  AM_MEDIA_TYPE* next = nullptr;
  while (list->Next(1, &next, nullptr) == S_OK) {
    MediaType copy;
    ryxcommon::DS::CopyMediaType(next, &copy, true);
    types.push_back(copy);
    // Next hands over a type allocated for the caller, so it is freed in each pass, after the copy
    // has been stored.
    ryxcommon::DS::DeleteMediaType(&next);
  }
  return types;
}

class Yuv12Interfaces : public GraphTest, public ::testing::WithParamInterface<FilterKind> {
 public:
  // Uses EXPECT because a fatal ASSERT returns from its function, which a constructor does not
  // allow. The two queries are not checked here; a filter without the interface leaves the pointer
  // empty, and the first test asserts settings before use.
  Yuv12Interfaces() {
    EXPECT_EQ(GetParam().create(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    filter->QueryInterface(GetParam().iid, settings.ppv());
    filter->QueryInterface(IID_IPersistStream, persist.ppv());
  }

  // Source (connectedInput, 64x48) -> filter, and with `output` the filter -> Null Renderer.
  void Connect(bool output) {
    SourceSettings source;
    source.type = VideoType(GetParam().connectedInput, 64, 48);
    Add(ComPtr<IBaseFilter>(TestSource::Create(&alive, source).get()), u"Source");
    Add(filter, u"Filter");
    // Both filters have to be in the graph before their pins can be joined. The null type leaves
    // the pins to agree on one, and the source has just been set up with connectedInput.
    ASSERT_EQ(graph->ConnectDirect(Pin(Find(u"Source"), u"Output"), Pin(filter, u"Input"), nullptr), S_OK);
    if (!output) return;
    AddSystem(CLSID_NullRenderer, u"Renderer");
    ASSERT_EQ(graph->ConnectDirect(Pin(filter, u"Output"), Pin(Find(u"Renderer"), u"In"), nullptr), S_OK);
  }
  // ConnectedTo returns S_OK with a counted reference to the peer, which ComPtr releases; an
  // unconnected pin returns an error, read here as false.
  bool Connected(IPin* pin) {
    ComPtr<IPin> peer;
    return pin->ConnectedTo(&peer.p()) == S_OK;
  }

  ComPtr<IBaseFilter> filter;
  ComPtr<IYUV12Operations> settings;
  ComPtr<IPersistStream> persist;
};

TEST_P(Yuv12Interfaces, NullOutPointersGiveEPointer) {
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get_InputSubtype(nullptr), E_POINTER);
  EXPECT_EQ(settings->get_OutputMediaTypes(nullptr), E_POINTER);
  EXPECT_EQ(settings->get_OutputSubtype(nullptr), E_POINTER);
  EXPECT_EQ(persist->Load(nullptr), E_POINTER);
  EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);
  EXPECT_EQ(persist->GetSizeMax(nullptr), E_POINTER);
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(nullptr), E_POINTER);
}

TEST_P(Yuv12Interfaces, OutputSubtypeSettingAndItsSixteenPersistedBytes) {
  GUID subtype{};
  EXPECT_EQ(settings->get_OutputSubtype(&subtype), S_OK);
  EXPECT_EQ(subtype, GetParam().defaultSubtype);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(settings->set_OutputSubtype(GetParam().defaultSubtype), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE) << "the current value changes nothing";

  EXPECT_EQ(settings->set_OutputSubtype(MEDIASUBTYPE_IYUV), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  ULARGE_INTEGER size{};
  EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 16u);
  MemoryStream saved;
  // FALSE keeps the dirty flag set although the bytes were written; the second Save, with TRUE,
  // clears it.
  EXPECT_EQ(persist->Save(&saved, FALSE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  // The GUID as it lies in memory: "IYUV", then the FourCC base's fields.
  const std::vector<BYTE> iyuv = {'I', 'Y', 'U', 'V', 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  EXPECT_EQ(saved.Bytes(), iyuv);
  MemoryStream again;
  EXPECT_EQ(persist->Save(&again, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  ComPtr<IBaseFilter> other;
  ASSERT_EQ(GetParam().create(nullptr, IID_IBaseFilter, other.ppv()), S_OK);
  ComPtr<IPersistStream> otherPersist;
  ComPtr<IYUV12Operations> otherSettings;
  other->QueryInterface(IID_IPersistStream, otherPersist.ppv());
  other->QueryInterface(GetParam().iid, otherSettings.ppv());
  // Half of the sixteen bytes: the result of Load is left open and just the unchanged subtype is
  // checked.
  MemoryStream short_(std::vector<BYTE>(iyuv.begin(), iyuv.begin() + 8));
  otherPersist->Load(&short_);
  otherSettings->get_OutputSubtype(&subtype);
  EXPECT_EQ(subtype, GetParam().defaultSubtype) << "a short block changes nothing";
  MemoryStream whole(iyuv);
  EXPECT_EQ(otherPersist->Load(&whole), S_OK);
  // A full load that brings in a new subtype leaves the filter dirty.
  EXPECT_EQ(otherPersist->IsDirty(), S_OK);
  otherSettings->get_OutputSubtype(&subtype);
  EXPECT_EQ(subtype, MEDIASUBTYPE_IYUV);
}

TEST_P(Yuv12Interfaces, PropertyPageAndClassId) {
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, pages.ppv()), S_OK);
  CAUUID list{};
  ASSERT_EQ(pages->GetPages(&list), S_OK);
  ASSERT_EQ(list.cElems, 1u);
  EXPECT_EQ(list.pElems[0], GetParam().propertyPage);
  // The page array is allocated by the callee and belongs to the caller, as COM requires.
  CoTaskMemFree(list.pElems);
  CLSID persisted{}, filterId{};
  persist->GetClassID(&persisted);
  filter->GetClassID(&filterId);
  EXPECT_EQ(persisted, filterId);
}

TEST_P(Yuv12Interfaces, OfferedListsBeforeAndAfterTheInputConnects) {
  GUID input{};
  EXPECT_EQ(settings->get_InputSubtype(&input), S_OK);
  EXPECT_EQ(input, GUID_NULL);
  EXPECT_EQ(Subtypes(PinTypes(Pin(filter, u"Input"))), GetParam().inputs);
  std::vector<MediaType> offered;
  EXPECT_EQ(settings->get_OutputMediaTypes(&offered), S_OK);
  EXPECT_EQ(Subtypes(offered), GetParam().outputs);
  for (const MediaType& type : offered) {
    EXPECT_EQ(type.cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&type), 0) << "no size before the input connects";
  }
  // Without an input, a sized offered type is accepted; the output may not connect.
  const MediaType sized = VideoType(GetParam().outputs[0], 64, 48);
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(&sized), S_OK);
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(&offered[0]), S_FALSE) << "a type without a size";

  Connect(false);
  EXPECT_EQ(settings->get_InputSubtype(&input), S_OK);
  EXPECT_EQ(input, GetParam().connectedInput);
  // Once connected, the input pin lists its connection type alone instead of the full list.
  EXPECT_EQ(Subtypes(PinTypes(Pin(filter, u"Input"))), std::vector<GUID>{GetParam().connectedInput});
  EXPECT_EQ(settings->get_OutputMediaTypes(&offered), S_OK);
  EXPECT_EQ(Subtypes(offered), GetParam().outputs);
  for (const MediaType& type : offered) {
    EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&type), 64);
    EXPECT_EQ(ryxcommon::DS::GetVideoHeight(&type), 48);
    // In units of 100 ns: 400000 is 40 ms a frame, or 25 frames a second.
    EXPECT_EQ(ryxcommon::DS::GetAvgTimePerFrame(&type), 400000);
  }
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(&sized), S_OK);
  // Same width, but 50 lines against the input's 48, so the type is refused.
  const MediaType otherSize = VideoType(GetParam().outputs[0], 64, 50);
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(&otherSize), S_FALSE);
  const MediaType flipped = VideoType(GetParam().outputs[0], 64, -48);
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(&flipped), S_OK) << "heights compare as magnitudes";
  const MediaType notOffered = VideoType(MEDIASUBTYPE_RGB8, 64, 48);
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(&notOffered), S_FALSE);
}

TEST_P(Yuv12Interfaces, ConnectedOutputRefusesNewSettingsAndKeepsItsType) {
  Connect(true);
  std::vector<MediaType> offered;
  settings->get_OutputMediaTypes(&offered);
  ASSERT_EQ(offered.size(), 1u) << "a connected output offers its connection type only";
  GUID current{};
  settings->get_OutputSubtype(&current);
  EXPECT_EQ(settings->set_OutputSubtype(MEDIASUBTYPE_I420), E_UNEXPECTED);
  // Even the value already in force is refused while the output is connected; unconnected, the
  // same call returns S_OK and changes nothing.
  EXPECT_EQ(settings->set_OutputSubtype(current), E_UNEXPECTED);
}

TEST_P(Yuv12Interfaces, InputDisconnectAndTheOutputConnection) {
  Connect(true);
  IPin* input = Pin(filter, u"Input");
  IPin* output = Pin(filter, u"Output");
  ASSERT_TRUE(Connected(output));
  // The graph breaks one end per call, so the source's pin is disconnected separately.
  EXPECT_EQ(graph->Disconnect(input), S_OK);
  graph->Disconnect(Pin(Find(u"Source"), u"Output"));
  EXPECT_FALSE(Connected(input));
  EXPECT_EQ(Connected(output), GetParam().outputSurvivesInputDisconnect);
  // The peer is checked as well, because a connection dropped at one end must be dropped at the
  // other.
  EXPECT_EQ(Connected(Pin(Find(u"Renderer"), u"In")), GetParam().outputSurvivesInputDisconnect);
  GUID subtype{};
  settings->get_InputSubtype(&subtype);
  EXPECT_EQ(subtype, GUID_NULL);
}

TEST_P(Yuv12Interfaces, OutputWaitsForTheInput) {
  Add(filter, u"Filter");
  AddSystem(CLSID_NullRenderer, u"Renderer");
  EXPECT_EQ(Pin(filter, u"Output")->Connect(Pin(Find(u"Renderer"), u"In"), nullptr), E_UNEXPECTED);
  // No input is connected here either, so E_POINTER shows that the null pin is noticed before the
  // missing input.
  EXPECT_EQ(Pin(filter, u"Output")->Connect(nullptr, nullptr), E_POINTER);
}

// The names become part of the test names, so they must be unique and limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Filters, Yuv12Interfaces, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lvtest
