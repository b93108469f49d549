/*
 * Runs one test over a table of filter creation functions. For each entry it creates the filter,
 * compares the class id the filter reports with the one in the table, and then checks that two
 * kinds of bad request are refused. A filter with a creation function of the same shape is covered
 * by adding a row to the table.
 */
#include "media/framework/CreationEntries.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/Stream.h"
#include "platform/dshow/FilterInterfaces.h"

namespace {

// The function takes the outer object, the wanted interface and the output pointer, in the order
// of IClassFactory::CreateInstance. The name serves only to label the test.
struct BuiltEntry {
  const char* name;
  HRESULT (*create)(IUnknown*, REFIID, void**);
  CLSID classId;
};

class BuiltCreationEntry : public ::testing::TestWithParam<BuiltEntry> {};

TEST_P(BuiltCreationEntry, CreatesItsFilterUnderTheAggregationRule) {
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(GetParam().create(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  CLSID classId{};
  EXPECT_EQ(filter->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, GetParam().classId);
  // Points at itself just to be non-null, so that the check below shows the refused call cleared
  // it.
  void* refused = &refused;
  // Under COM's aggregation rule an outer object may be given only when IID_IUnknown is asked for,
  // so this pairing with IID_IBaseFilter is refused. The filter made above merely serves as a
  // convenient outer object.
  EXPECT_EQ(GetParam().create(filter, IID_IBaseFilter, &refused), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
  // A result of 0 shows two things: creation handed out a single reference, and the refused call
  // kept none on the outer object it was given.
  EXPECT_EQ(filter->Release(), 0u);
  // With no outer object the request gets past the aggregation check and fails on the interface
  // instead, because these filters don't offer IStream.
  EXPECT_EQ(GetParam().create(nullptr, IID_IStream, &refused), E_NOINTERFACE);
}

// The lambda turns each row's name into the test's suffix, so names must be unique and made of
// letters, digits and underscores only. Class ids may repeat: FlvEncNMCreateInstance and
// MP3TransCreateInstance expect the same one.
INSTANTIATE_TEST_SUITE_P(
    Table, BuiltCreationEntry,
    ::testing::Values(BuiltEntry{"CreateInstance_FpsController", CreateInstance_FpsController,
                                 GuidFromText("{E72DCF37-0450-4DB3-B4DC-B1B234DF308F}")},
                      BuiltEntry{"CreateInstance_InfTee", CreateInstance_InfTee,
                                 GuidFromText("{2FA13FFE-3EFE-48AA-BE01-57520A212931}")},
                      BuiltEntry{"CreateInstance_AudioFiller", CreateInstance_AudioFiller,
                                 GuidFromText("{FAA6F35C-B728-4C60-8102-E125CA510E5A}")},
                      BuiltEntry{"FixSampleRateCreateInstance", FixSampleRateCreateInstance,
                                 GuidFromText("{B283C84E-BF89-4E64-A26C-97649E89F298}")},
                      BuiltEntry{"CreateInstance_AudioLevel", CreateInstance_AudioLevel,
                                 GuidFromText("{1AE41538-FCA3-11DA-97E8-00508DEF94A4}")},
                      BuiltEntry{"CreateInstance_Crop", CreateInstance_Crop,
                                 GuidFromText("{7086804A-C344-11DA-97A9-00508DEF94A4}")},
                      BuiltEntry{"CreateInstance_Deinterlace", CreateInstance_Deinterlace,
                                 GuidFromText("{968AA340-DF8A-11DA-97C2-00508DEF94A4}")},
                      BuiltEntry{"CreateInstance_Resize", CreateInstance_Resize,
                                 GuidFromText("{52215114-CE27-11DA-97B3-00508DEF94A4}")},
                      BuiltEntry{"CreateInstance_YUV12", CreateInstance_YUV12,
                                 GuidFromText("{F2D86B56-C675-11DA-97AD-00508DEF94A4}")},
                      BuiltEntry{"CreateInstance_YUV12Conversion", CreateInstance_YUV12Conversion,
                                 GuidFromText("{071AA724-EC04-11DA-97D6-00508DEF94A4}")},
                      BuiltEntry{"FlvEncNMCreateInstance", FlvEncNMCreateInstance,
                                 GuidFromText("{FA567A44-A7B7-4442-80F4-7D97664CDE87}")},
                      BuiltEntry{"FlvEncH264CreateInstance", FlvEncH264CreateInstance,
                                 GuidFromText("{6C717A1C-45A9-11DC-8314-0800200C9A66}")},
                      BuiltEntry{"FlvEncVP6CreateInstance", FlvEncVP6CreateInstance,
                                 GuidFromText("{347C9A14-E0FC-11DA-97C4-00508DEF94A4}")},
                      BuiltEntry{"MP3TransCreateInstance", MP3TransCreateInstance,
                                 GuidFromText("{FA567A44-A7B7-4442-80F4-7D97664CDE87}")},
                      BuiltEntry{"FlvMuxCreateInstance", FlvMuxCreateInstance,
                                 GuidFromText("{6B765D4B-0179-469c-865D-32DC835A6DEA}")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
