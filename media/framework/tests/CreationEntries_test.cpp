#include "media/framework/CreationEntries.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dshow/FilterInterfaces.h"

namespace {

struct Entry {
  const char* name;
  HRESULT (*create)(IUnknown*, REFIID, void**);
};

class CreationEntry : public ::testing::TestWithParam<Entry> {};

// None of these filters is in this build yet: each entry must say so and hand out nothing.
TEST_P(CreationEntry, AnswersNotImplementedWithANullPointer) {
  void* filter = &filter;
  EXPECT_EQ(GetParam().create(nullptr, IID_IBaseFilter, &filter), E_NOTIMPL);
  EXPECT_EQ(filter, nullptr);
  EXPECT_EQ(GetParam().create(nullptr, IID_IBaseFilter, nullptr), E_POINTER);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreationEntry,
    ::testing::Values(Entry{"CreateInstance_FpsController", CreateInstance_FpsController},
                      Entry{"CreateInstance_InfTee", CreateInstance_InfTee},
                      Entry{"CreateInstance_AudioFiller", CreateInstance_AudioFiller},
                      Entry{"CreateInstance_AudioLevel", CreateInstance_AudioLevel},
                      Entry{"FixSampleRateCreateInstance", FixSampleRateCreateInstance},
                      Entry{"CreateInstance_Crop", CreateInstance_Crop},
                      Entry{"CreateInstance_Deinterlace", CreateInstance_Deinterlace},
                      Entry{"CreateInstance_YUV12", CreateInstance_YUV12},
                      Entry{"CreateInstance_YUV12Conversion", CreateInstance_YUV12Conversion},
                      Entry{"CreateInstance_Resize", CreateInstance_Resize},
                      Entry{"FlvEncVP6CreateInstance", FlvEncVP6CreateInstance},
                      Entry{"FlvEncH264CreateInstance", FlvEncH264CreateInstance},
                      Entry{"FlvEncNMCreateInstance", FlvEncNMCreateInstance},
                      Entry{"MP3TransCreateInstance", MP3TransCreateInstance},
                      Entry{"FlvMuxCreateInstance", FlvMuxCreateInstance}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
