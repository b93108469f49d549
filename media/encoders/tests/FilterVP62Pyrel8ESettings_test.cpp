// The VP6 filter's settings interfaces on a filter of its own: the checks of the setters, what
// they store, the persisted block, the compressor's information texts and the property pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/encoders/FilterVP62Pyrel8E.h"
#include "media/framework/testsupport/MemoryStream.h"
#include "platform/com/TaskMemory.h"

namespace lvtest {
namespace {

using ryxds::FilterVP62Pyrel8E;
using ryxds::IVP62Pyrel8E2;
using ryxds::IVP62Pyrel8Prop;

// Each test gets a fresh filter, made through CreateInstance and held by its settings interface.
// Other interfaces are queried from that pointer with As, so whatever they change or report
// belongs to the same filter. Nothing here joins a graph or connects a pin, so the calls are
// answered by an unconnected filter.
class Vp6SettingsTest : public ::testing::Test {
 public:
  Vp6SettingsTest() {
    // A constructor can't use the ASSERT macros, because they return from the enclosing function.
    // A failed creation is therefore only recorded here, and the test body still runs.
    EXPECT_EQ(FilterVP62Pyrel8E::CreateInstance(nullptr, nullptr, uuidof<IVP62Pyrel8E2>(), settings.ppv()), S_OK);
  }
  template <class T>
  ComPtr<T> As() {
    ComPtr<T> itf;
    EXPECT_EQ(settings->QueryInterface(uuidof<T>(), itf.ppv()), S_OK);
    return itf;
  }
  ComPtr<IVP62Pyrel8E2> settings;
};

TEST_F(Vp6SettingsTest, StreamTableChecks) {
  EXPECT_EQ(settings->SetStreamCount(0), E_FAIL);
  EXPECT_EQ(settings->SetStreamCount(11), E_FAIL);
  ASSERT_EQ(settings->SetStreamCount(2), S_OK);
  // The bad list starts with a valid rate, 500, and fails at its second entry. A setter that
  // stored entries while checking them would leave stream 0 at 500, so the loop below, which still
  // expects 800 and 500, shows that a refused list changes nothing.
  const LONG good[] = {800, 500}, bad[] = {500, 0};
  ASSERT_EQ(settings->SetBitrates(2, good), S_OK);
  EXPECT_EQ(settings->SetBitrates(2, bad), E_INVALIDARG);
  // The count has to match the stream count of 2. The refusal must come before the rates are read,
  // as a third one would lie past the end of the array.
  EXPECT_EQ(settings->SetBitrates(3, good), E_INVALIDARG);
  for (LONG stream : {0, 1}) {
    LONG rate = 0;
    EXPECT_EQ(settings->GetBitrate(stream, &rate), S_OK);
    EXPECT_EQ(rate, good[stream]);
  }
  LONG rate = 0;
  // Streams are counted from 0, so with two streams index 2 is the first one refused.
  EXPECT_EQ(settings->GetBitrate(2, &rate), E_INVALIDARG);
  EXPECT_EQ(settings->GetBitrate(0, nullptr), E_POINTER);
  // Again a valid entry comes before a refused one: 64 is one above the 63 that the BestAllowedQ
  // row below accepts. No quality list is ever accepted in this test, so the 45 read for stream 1
  // is the filter's own starting value.
  const LONG qualities[] = {10, 64};
  EXPECT_EQ(settings->SetQualities(2, qualities), E_INVALIDARG);
  // GetQualities takes no count, so the array has room for ten streams, one fewer than the refused
  // stream count of 11.
  LONG read[10] = {};
  ASSERT_EQ(settings->GetQualities(read), S_OK);
  EXPECT_EQ(read[1], 45);
  EXPECT_EQ(settings->SetSizes(3, nullptr), E_INVALIDARG);
  EXPECT_EQ(settings->SetPreviewStream(2), E_INVALIDARG);
  EXPECT_EQ(settings->SetPreviewStream(1), S_OK);
  EXPECT_EQ(settings->ChangeBitrate(0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(settings->Reserved0(1, 2), E_INVALIDARG);
  EXPECT_EQ(settings->Reserved5(1), E_NOTIMPL);
}

// Each setter: a refused value, an accepted one, and the getter reading it back.
struct Field {
  const char* name;
  // Member pointers let one test body drive every setter and getter pair. A setting with another
  // signature needs a test of its own.
  HRESULT (IVP62Pyrel8E2::*set)(LONG);
  HRESULT (IVP62Pyrel8E2::*get)(LONG*);
  LONG refused;
  LONG accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Field.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Field& field, std::ostream* out) { *out << field.name; }

// Each row runs on its own new filter, so a setter that also changes another setting can't disturb
// the next row.
class Vp6SettingFieldTest : public Vp6SettingsTest, public ::testing::WithParamInterface<Field> {};

TEST_P(Vp6SettingFieldTest, RefusesOutOfRangeAndReadsBack) {
  const Field& f = GetParam();
  // Both start at the same marker, so a getter that wrote nothing would pass the first comparison.
  // The last one, against the accepted value, is what proves that the getter writes.
  LONG before = -12345, after = -12345;
  ASSERT_EQ((settings.get()->*f.get)(&before), S_OK);
  EXPECT_EQ((settings.get()->*f.set)(f.refused), E_INVALIDARG);
  ASSERT_EQ((settings.get()->*f.get)(&after), S_OK);
  // Comparing with the value read before, not with a fixed number, keeps the filter's defaults out
  // of the table.
  EXPECT_EQ(after, before);
  EXPECT_EQ((settings.get()->*f.set)(f.accepted), S_OK);
  ASSERT_EQ((settings.get()->*f.get)(&after), S_OK);
  EXPECT_EQ(after, f.accepted);
  EXPECT_EQ((settings.get()->*f.get)(nullptr), E_POINTER);
}

using I = IVP62Pyrel8E2;
// Many refused values sit one step past a limit, such as Speed 17 beside the accepted 16, or
// StartingBufferLevel 300001 beside 300000. Zero differs by setting: MinimumDistanceToKeyFrame
// refuses it while ForceKeyFrameEvery takes it. The name becomes part of the test name, so it must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Setters, Vp6SettingFieldTest,
    ::testing::Values(Field{"EndUsage", &I::SetEndUsage, &I::GetEndUsage, 101, 3},
                      Field{"Mode", &I::SetMode, &I::GetMode, 6, 5},
                      Field{"Speed", &I::SetSpeed, &I::GetSpeed, 17, 16},
                      Field{"AllowDF", &I::SetAllowDF, &I::GetAllowDF, 2, 1},
                      Field{"NoiseSensitivity", &I::SetNoiseSensitivity, &I::GetNoiseSensitivity, -1, 4},
                      Field{"ForceKeyFrameEvery", &I::SetForceKeyFrameEvery, &I::GetForceKeyFrameEvery, -1, 0},
                      Field{"StartingBufferLevel", &I::SetStartingBufferLevel, &I::GetStartingBufferLevel, 300001, 300000},
                      Field{"OptimalBufferLevel", &I::SetOptimalBufferLevel, &I::GetOptimalBufferLevel, -1, 0},
                      Field{"MaximumBufferSize", &I::SetMaximumBufferSize, &I::GetMaximumBufferSize, -1, 150},
                      Field{"KeyFrameDataTarget", &I::SetKeyFrameDataTarget, &I::GetKeyFrameDataTarget, 0, 1},
                      Field{"AutoKeyFrameThreshold", &I::SetAutoKeyFrameThreshold, &I::GetAutoKeyFrameThreshold, 101, 100},
                      Field{"MinimumDistanceToKeyFrame", &I::SetMinimumDistanceToKeyFrame,
                            &I::GetMinimumDistanceToKeyFrame, 0, 3},
                      Field{"FixedQ", &I::SetFixedQ, &I::GetFixedQ, 2, 1},
                      Field{"DropFramesWaterMark", &I::SetDropFramesWaterMark, &I::GetDropFramesWaterMark, 101, 0},
                      Field{"ErrorResilientMode", &I::SetErrorResilientMode, &I::GetErrorResilientMode, -1, 1},
                      Field{"BestAllowedQ", &I::SetBestAllowedQ, &I::GetBestAllowedQ, 64, 63},
                      Field{"UnderShootPct", &I::SetUnderShootPct, &I::GetUnderShootPct, 101, 50},
                      Field{"MaxAllowedDatarate", &I::SetMaxAllowedDatarate, &I::GetMaxAllowedDatarate, -1, 0},
                      Field{"TwoPassVBRBias", &I::SetTwoPassVBRBias, &I::GetTwoPassVBRBias, 101, 100},
                      Field{"TwoPassVBRMaxSection", &I::SetTwoPassVBRMaxSection, &I::GetTwoPassVBRMaxSection, -1, 400},
                      Field{"TwoPassVBRMinSection", &I::SetTwoPassVBRMinSection, &I::GetTwoPassVBRMinSection, -1, 5},
                      Field{"Sharpness", &I::SetSharpness, &I::GetSharpness, 11, 10},
                      Field{"DeleteFirstPassFiles", &I::SetDeleteFirstPassFiles, &I::GetDeleteFirstPassFiles, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each feature is first put in the opposite state, so the flag read afterwards can only have been
// changed by the second setter. Callers who want a threshold stored but the feature off must
// therefore switch it off last.
TEST_F(Vp6SettingsTest, SettersThatAlsoSwitchTheirFeatureOn) {
  ASSERT_EQ(settings->SetAutoKeyFrameEnabled(0), S_OK);
  ASSERT_EQ(settings->SetAutoKeyFrameThreshold(50), S_OK);
  LONG value = 0;
  settings->GetAutoKeyFrameEnabled(&value);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(settings->SetTwoPassVBREnabled(0), S_OK);
  ASSERT_EQ(settings->SetTwoPassVBRMinSection(20), S_OK);
  settings->GetTwoPassVBREnabled(&value);
  EXPECT_EQ(value, 1);
  // This pair works the other way round: setting BestAllowedQ takes FixedQ from 1 back to 0.
  ASSERT_EQ(settings->SetFixedQ(1), S_OK);
  ASSERT_EQ(settings->SetBestAllowedQ(10), S_OK);
  settings->GetFixedQ(&value);
  EXPECT_EQ(value, 0);
}

TEST_F(Vp6SettingsTest, FirstPassNamesUpTo511CharactersAreTaken) {
  // The two names use different letters, so reading back only 'a' also shows that the refused name
  // did not replace the stored one.
  const std::string longest(511, 'a'), tooLong(512, 'b');
  EXPECT_EQ(settings->SetFirstPassFile(longest.c_str()), S_OK);
  EXPECT_EQ(settings->SetFirstPassFile(tooLong.c_str()), E_INVALIDARG);
  // The 511 characters and their terminating zero fill these 512 bytes exactly.
  char buffer[512] = {};
  // The getter copies the text into the memory the caller's pointer already refers to and does not
  // hand out a string of its own. That is why the test reads the buffer, and why a null inner
  // pointer is refused.
  char* pointer = buffer;
  ASSERT_EQ(settings->GetFirstPassFile(&pointer), S_OK);
  EXPECT_EQ(std::string(buffer), longest);
  char* none = nullptr;
  EXPECT_EQ(settings->GetFirstPassFile(&none), E_POINTER);
}

TEST_F(Vp6SettingsTest, AKeyFrameIntervalReadsBack) {
  LONG interval = 0;
  ASSERT_EQ(settings->GetKeyFrameInterval(&interval), S_OK);
  // A new filter reports -1, before any interval has been set.
  EXPECT_EQ(interval, -1);
  ASSERT_EQ(settings->SetKeyFrameInterval(2000), S_OK);
  settings->GetKeyFrameInterval(&interval);
  EXPECT_EQ(interval, 2000);
}

TEST_F(Vp6SettingsTest, AlphaNeedsAnUnconnectedRgb32Input) {
  // The odd starting value shows that the getter really writes the 0.
  BYTE capable = 9;
  ASSERT_EQ(settings->GetAlphaCapable(&capable), S_OK);
  EXPECT_EQ(capable, 0);
  // Both setters answer E_FAIL, not the E_INVALIDARG of the range checks in the field table.
  EXPECT_EQ(settings->SetAlpha(1), E_FAIL);
  EXPECT_EQ(settings->SetAlphaBitratePercent(20), E_FAIL);
}

TEST_F(Vp6SettingsTest, GetInfoFitsTheTextsToTheGivenBytes) {
  ComPtr<IAMVideoCompression> compression = As<IAMVideoCompression>();
  struct Case {
    int bytes;
    std::u16string version;
    int bytesAfter;
  };
  // Sizes are in bytes, two per character, with the terminating zero counted. The full text needs
  // (7 + 1) * 2 = 16. Ten bytes hold four characters and the zero, so the text is cut to "6.2."
  // and the size stays 10. A hundred comes back as 16. One byte can't hold even the zero, so the
  // text stays empty and the needed 16 is reported.
  for (const Case& c : {Case{10, u"6.2.", 10}, Case{16, u"6.2.1.0", 16}, Case{100, u"6.2.1.0", 16}, Case{1, u"", 16}}) {
    char16_t version[64] = {};
    int versionBytes = c.bytes;
    ASSERT_EQ(compression->GetInfo(version, &versionBytes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(version), c.version) << c.bytes;
    EXPECT_EQ(versionBytes, c.bytesAfter) << c.bytes;
  }
  int descriptionBytes = 0;
  LONG capabilities = 0, keyRate = -1;
  // With no text buffer the call only reports the size needed: 20 characters and the zero make 42
  // bytes.
  ASSERT_EQ(compression->GetInfo(nullptr, nullptr, nullptr, &descriptionBytes, &keyRate, nullptr, nullptr, &capabilities), S_OK);
  EXPECT_EQ(descriptionBytes, 42);
  EXPECT_EQ(capabilities, 7);
  char16_t description[32] = {};
  // Without a size pointer the whole description is copied, so the buffer must have room for all
  // 21 characters.
  compression->GetInfo(nullptr, nullptr, description, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::u16string(description), u"VP62 Pyrel 8 Encoder");
  ASSERT_EQ(compression->put_KeyFrameRate(25), S_OK);
  compression->get_KeyFrameRate(&keyRate);
  EXPECT_EQ(keyRate, 25);
  EXPECT_EQ(compression->put_WindowSize(4), E_NOTIMPL);
}

TEST_F(Vp6SettingsTest, ThePersistedBlockRoundTripsAndLoadResetsTheScalingFields) {
  ComPtr<IPersistStream> persist = As<IPersistStream>();
  ComPtr<IVP62Pyrel8Prop> prop = As<IVP62Pyrel8Prop>();
  ULARGE_INTEGER size{};
  ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
  // This is an upper bound, one byte more than the 4113 that Save writes below.
  EXPECT_EQ(size.QuadPart, 4114u);
  // A block with scaling switched on, through the whole-block interface.
  BYTE* block = nullptr;
  ASSERT_EQ(prop->GetSettings(&block), S_OK);
  // The block is copied before it is edited, so the changes can reach the filter only through
  // SetSettings.
  std::vector<BYTE> changed(block, block + ryxds::Vp6EncoderSettings::kSize);
  // Fields are addressed by byte offset into the block, so these tests break if the layout moves.
  // Copying the bytes avoids any demand on alignment.
  const auto put = [&](std::size_t offset, std::int32_t value) { std::memcpy(changed.data() + offset, &value, 4); };
  put(148, 1);   // AllowSpatialResampling
  put(152, 4);   // HScale
  put(200, 30);  // ResampleDownWaterMark
  put(272, 9);   // Sharpness
  ASSERT_EQ(prop->SetSettings(changed.data()), S_OK);
  MemoryStream stream;
  // TRUE asks Save to clear the dirty flag, which is why IsDirty then answers S_FALSE.
  ASSERT_EQ(persist->Save(&stream, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  std::vector<BYTE> saved = stream.Bytes();
  ASSERT_EQ(saved.size(), 4113u);
  std::int32_t word;
  std::memcpy(&word, saved.data() + 152, 4);
  // HScale went in as 4 and comes out as 1, while Sharpness keeps its 9: the reset touches the
  // scaling fields and leaves that one alone.
  EXPECT_EQ(word, 1);  // reset before saving
  std::memcpy(&word, saved.data() + 272, 4);
  EXPECT_EQ(word, 9);
  // The last field starts at 4109 and takes four bytes, which gives the length of 4113.
  std::memcpy(&word, saved.data() + 4109, 4);
  EXPECT_EQ(word, 10);  // alpha bit-rate percent

  // Another filter loads it.
  ComPtr<IPersistStream> other;
  ASSERT_EQ(FilterVP62Pyrel8E::CreateInstance(nullptr, nullptr, IID_IPersistStream, other.ppv()), S_OK);
  saved[148] = 1;  // scaling on in the stream: Load switches it off again
  MemoryStream input(saved);
  ASSERT_EQ(other->Load(&input), S_OK);
  // S_OK means dirty here, so a filter that has just loaded still counts as changed.
  EXPECT_EQ(other->IsDirty(), S_OK);
  ComPtr<IVP62Pyrel8E2> otherSettings;
  other->QueryInterface(uuidof<IVP62Pyrel8E2>(), otherSettings.ppv());
  LONG sharpness = 0;
  otherSettings->GetSharpness(&sharpness);
  EXPECT_EQ(sharpness, 9);
  ComPtr<IVP62Pyrel8Prop> otherProp;
  other->QueryInterface(uuidof<IVP62Pyrel8Prop>(), otherProp.ppv());
  // The variable is reused and now points to the second filter's block.
  ASSERT_EQ(otherProp->GetSettings(&block), S_OK);
  std::memcpy(&word, block + 148, 4);
  EXPECT_EQ(word, 0);
  // A stream cut off after 100 bytes must not load. Only failure is required, not a particular
  // code.
  MemoryStream shortStream(std::vector<BYTE>(saved.begin(), saved.begin() + 100));
  EXPECT_NE(other->Load(&shortStream), S_OK);
}

TEST_F(Vp6SettingsTest, ThePropertyPagesAreTheTwoIds) {
  ComPtr<ISpecifyPropertyPages> pages = As<ISpecifyPropertyPages>();
  CAUUID ids{};
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  // The count is asserted first, as the next lines index the array.
  ASSERT_EQ(ids.cElems, 2u);
  EXPECT_EQ(ids.pElems[0], GuidFromText("{347C9A15-E0FC-11DA-97C4-00508DEF94A4}"));
  EXPECT_EQ(ids.pElems[1], GuidFromText("{347C9A16-E0FC-11DA-97C4-00508DEF94A4}"));
  // The array is allocated by GetPages with the COM task allocator and belongs to the caller, who
  // must free it.
  CoTaskMemFree(ids.pElems);
  EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

TEST_F(Vp6SettingsTest, BothInterfaceIdsGiveTheSameTable) {
  ComPtr<IUnknown> older, newer;
  ASSERT_EQ(settings->QueryInterface(ryxds::IID_IVP62Pyrel8E, older.ppv()), S_OK);
  ASSERT_EQ(settings->QueryInterface(uuidof<IVP62Pyrel8E2>(), newer.ppv()), S_OK);
  // One pointer serves both ids, so clients of either id call through the same method table, and
  // its order has to suit both.
  EXPECT_EQ(older.get(), newer.get());
}

}  // namespace
}  // namespace lvtest
