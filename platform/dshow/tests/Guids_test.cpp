/*
 * Checks the GUID constants in two ways: their text form against known values, and their
 * difference from one another within a group. Text turns a GUID into its registry form for the
 * comparisons and for failure messages, and ExpectDistinct finds repeats by filling a set. The two
 * ways complement each other, since a mistyped constant can still be unique and a copied one can
 * still look well formed.
 */
#include "platform/dshow/Guids.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <unordered_set>

#include "platform/com/Guid.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/TimecodeInterfaces.h"

namespace {

// Gives the 38 characters from brace to brace. Narrowing char16_t to char loses nothing, as the
// text is plain ASCII.
std::string Text(REFGUID guid) {
  char16_t buffer[40];
  // The returned count includes the terminating null, hence 39 for 38 visible characters.
  EXPECT_EQ(StringFromGUID2(guid, buffer, 40), 39);
  return std::string(buffer, buffer + 38);
}

void ExpectDistinct(std::initializer_list<GUID> guids) {
  std::unordered_set<GUID> seen;
  // insert reports false in second when an equal GUID is already present, so the message names the
  // repeated value.
  for (const GUID& guid : guids) EXPECT_TRUE(seen.insert(guid).second) << Text(guid);
}

TEST(Guids, FourCCRulePutsTheCharactersInMemoryOrder) {
  // The characters I, 4, 2, 0 are bytes 49 34 32 30 in memory; read as a little-endian 32-bit
  // number they give 30323449, the first group of the text.
  EXPECT_EQ(Text(MEDIASUBTYPE_I420), "{30323449-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(Text(MEDIASUBTYPE_YUY2), "{32595559-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(Text(MEDIASUBTYPE_dvsd), "{64737664-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(Text(MEDIATYPE_Video), "{73646976-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(Text(MEDIATYPE_Audio), "{73647561-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(Text(MEDIATYPE_Interleaved), "{73766169-0000-0010-8000-00AA00389B71}");
  // Here the first group holds the numeric wave format tag, 1 for PCM, instead of four characters.
  EXPECT_EQ(Text(MEDIASUBTYPE_PCM), "{00000001-0000-0010-8000-00AA00389B71}");
}

TEST(Guids, EveryNamedGuidIsDistinct) {
  // The None constants are expected to be values of their own, different from GUID_NULL, which is
  // in the list too.
  ExpectDistinct({MEDIATYPE_Video,       MEDIATYPE_Audio,     MEDIATYPE_Stream,     MEDIASUBTYPE_None,
                      MEDIASUBTYPE_RGB1,     MEDIASUBTYPE_RGB4,   MEDIASUBTYPE_RGB8,    MEDIASUBTYPE_RGB565,
                      MEDIASUBTYPE_RGB555,   MEDIASUBTYPE_RGB24,  MEDIASUBTYPE_RGB32,   MEDIASUBTYPE_ARGB1555,
                      MEDIASUBTYPE_ARGB32,   MEDIASUBTYPE_YUY2,   MEDIASUBTYPE_UYVY,    MEDIASUBTYPE_YVYU,
                      MEDIASUBTYPE_I420,     MEDIASUBTYPE_IYUV,   MEDIASUBTYPE_YV12,    MEDIASUBTYPE_YVU9,
                      MEDIASUBTYPE_dvsd,     MEDIASUBTYPE_PCM,    MEDIASUBTYPE_NM,      FORMAT_None,
                      FORMAT_VideoInfo,      FORMAT_VideoInfo2,   FORMAT_WaveFormatEx,  FORMAT_MPEGVideo,
                      FORMAT_MPEG2Video,     PIN_CATEGORY_CAPTURE, PIN_CATEGORY_PREVIEW, GUID_NULL,
                      MEDIATYPE_Interleaved, FORMAT_DvInfo});
}

TEST(Guids, EveryInterfaceIdIsDistinct) {
  ExpectDistinct({IID_IUnknown,        IID_ISequentialStream, IID_IStream,         IID_IPersist,
                     IID_IPersistStream,  IID_IPropertyBag,      IID_IMoniker,        IID_IEnumMoniker,
                     IID_ICreateDevEnum,  IID_IReferenceClock,   IID_IMediaFilter,    IID_IBaseFilter,
                     IID_IPin,            IID_IEnumPins,         IID_IEnumMediaTypes, IID_IEnumFilters,
                     IID_IMediaSeeking,   IID_IFilterGraph,      IID_IGraphBuilder,   IID_IFilterGraph2,
                     IID_IMediaSample,    IID_IMediaSample2,     IID_IMemAllocator,   IID_IMemInputPin,
                     IID_IAMStreamConfig, IID_IAMBufferNegotiation, IID_IAMCrossbar,  IID_ISpecifyPropertyPages,
                     IID_IAMTimecodeReader, IID_IAMTimecodeDisplay});
  EXPECT_EQ(Text(IID_IBaseFilter), "{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
  EXPECT_EQ(Text(IID_IAMTimecodeReader), "{9B496CE1-811B-11CF-8C77-00AA006B6814}");
  // Ties the interface type to its constant, so that asking by type and asking by IID mean the
  // same interface.
  EXPECT_EQ(uuidof<IMemAllocator>(), IID_IMemAllocator);
}

}  // namespace
