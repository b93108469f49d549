// What the two inputs accept, what they keep from a connection (codec id, VP6 adjustment byte,
// audio flags byte, stored format) and what they refuse.
#include <gtest/gtest.h>

#include "MuxTestKit.h"
#include "flvmuxlib/InpinAudio.h"
#include "flvmuxlib/InpinVideo.h"

namespace lvtest {
namespace {

using RyxFlvMux::Filter;

// Keeps a temporary type alive for one call.
const AM_MEDIA_TYPE* Accepts(const MediaType& type) { return &type; }

// Fixture for the two inputs. Its helpers call ReceiveConnection directly, with the source's
// output as the other end, so the input judges exactly the type a test hands it and no negotiation
// picks another one.
class InpinTest : public ::testing::Test {
 public:
  InpinTest() {
    mux = CreateMux();
    // Borrowed view of the concrete class, needed to reach VideoPin() and AudioPin(). The
    // reference is held by mux, so this pointer is valid as long as mux is.
    filter = static_cast<Filter*>(mux.get());
    connector = Pin(source.get(), u"Output");
  }

  HRESULT ConnectVideo(const MediaType& type) { return Pin(mux, u"video")->ReceiveConnection(connector, &type); }
  HRESULT ConnectAudio(const MediaType& type) { return Pin(mux, u"audio")->ReceiveConnection(connector, &type); }
  // The lookup id stays the same while achName follows the connection. QueryPinInfo hands out a
  // reference on the filter, which has to be released here or the multiplexer would outlive the
  // test.
  std::u16string PinName(LPCWSTR id) {
    PIN_INFO info{};
    Pin(mux, id)->QueryPinInfo(&info);
    info.pFilter->Release();
    return info.achName;
  }

  // Declared first and so destroyed last: mux and connector are released while the source still
  // exists.
  ComPtr<TestSource> source = TestSource::Create(nullptr, {MediaType(), 0, 400000, -1, 0});
  ComPtr<IPin> connector;
  ComPtr<IBaseFilter> mux;
  Filter* filter = nullptr;
};

TEST_F(InpinTest, EveryFourccGivesItsCodecIdAndItsName) {
  const struct {
    const char fourcc[5];
    // Several fourccs share one id: FLV1 and FLV2 both give 2, and FLV4 gives 4 just like VP60,
    // VP61 and VP62.
    BYTE codecId;
  } cases[] = {{"FLV1", 2}, {"FLV2", 2}, {"FLV3", 3}, {"FLV4", 4}, {"FLV5", 5},
               {"VP60", 4}, {"VP61", 4}, {"VP62", 4}, {"FLV7", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fourcc);
    ASSERT_EQ(ConnectVideo(VideoType(c.fourcc, 320, 240, 400000)), S_OK);
    EXPECT_EQ(filter->VideoPin().CodecId(), c.codecId);
    // The name is the fourcc widened to UTF-16; the range ends at 4 to leave out the terminating
    // zero of the 5-char array.
    EXPECT_EQ(PinName(u"video"), std::u16string(c.fourcc, c.fourcc + 4));
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(Pin(mux, u"video")->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.cbFormat, 1128u);
    EXPECT_EQ(connected.formattype, FORMAT_VideoInfo);
    // ConnectionMediaType gives the caller its own copy of the format block, which must be freed
    // here.
    ryxcommon::DS::FreeMediaType(&connected);
    // Needed before the next round, because an input that is still connected answers
    // VFW_E_ALREADY_CONNECTED to any further type.
    EXPECT_EQ(Pin(mux, u"video")->Disconnect(), S_OK);
    EXPECT_EQ(PinName(u"video"), u"FLVx");
  }
}

TEST_F(InpinTest, Vp6AdjustmentBytePadsToWholeMacroblocks) {
  const struct {
    LONG width, height;
    // One nibble per dimension, holding the pixels missing to the next multiple of 16. For 330x250
    // the coded size is 336x256, so both nibbles are 6 and the byte is 0x66; 321x241 lacks 15 each
    // way and gives 0xFF; sizes that are already multiples give 0.
    BYTE adjustment;
  } cases[] = {{320, 240, 0x00}, {321, 241, 0xFF}, {330, 250, 0x66}, {336, 256, 0x00}};
  for (const auto& c : cases) {
    ASSERT_EQ(ConnectVideo(VideoType("VP62", c.width, c.height, 400000)), S_OK);
    EXPECT_EQ(filter->VideoPin().Vp6Adjustment(), c.adjustment) << c.width << "x" << c.height;
    Pin(mux, u"video")->Disconnect();
  }
}

TEST_F(InpinTest, VideoRefusals) {
  MediaType wrongCompression = VideoType("VP62", 320, 240, 400000);
  reinterpret_cast<VIDEOINFOHEADER*>(wrongCompression.pbFormat)->bmiHeader.biCompression = 0;
  MediaType smallHeader = VideoType("VP62", 320, 240, 400000);
  // One byte less than the 40 of a BITMAPINFOHEADER.
  reinterpret_cast<VIDEOINFOHEADER*>(smallHeader.pbFormat)->bmiHeader.biSize = 39;
  MediaType oversized = VideoType("FLV1", 320, 240, 400000, 1200);
  // The bitmap header starts 48 bytes into VIDEOINFOHEADER. A biSize of 1153 therefore ends at
  // byte 1201, one past the 1200-byte format block and also past the 1128 bytes the input stores.
  reinterpret_cast<VIDEOINFOHEADER*>(oversized.pbFormat)->bmiHeader.biSize = 1200 - 48 + 1;
  MediaType audioMajor = VideoType("VP62", 320, 240, 400000);
  audioMajor.majortype = MEDIATYPE_Audio;
  // Each case departs from an acceptable type in one respect. A negative height counts as a
  // missing one, and FLV5 needs a picture size just as VP62 does.
  const struct {
    const char* what;
    MediaType type;
  } cases[] = {
      {"unknown fourcc", VideoType("H264", 320, 240, 400000)},
      {"VP6 without width", VideoType("VP62", 0, 240, 400000)},
      {"VP6 without height", VideoType("FLV5", 320, -240, 400000)},
      {"short format", VideoType("VP62", 320, 240, 400000, 80)},
      {"compression differs", wrongCompression},
      {"bitmap header too small", smallHeader},
      {"header beyond 1128 bytes", oversized},
      {"not video", audioMajor},
  };
  // No Disconnect between the cases: a refusal leaves the input unconnected. If one case did
  // connect, the following ones would fail too, with VFW_E_ALREADY_CONNECTED.
  for (const auto& c : cases) EXPECT_EQ(ConnectVideo(c.type), VFW_E_TYPE_NOT_ACCEPTED) << c.what;
  // Sorenson needs no picture size.
  EXPECT_EQ(ConnectVideo(VideoType("FLV1", 0, 0, 400000)), S_OK);
  // The connected state is reported ahead of the type, which would be acceptable on a free input.
  EXPECT_EQ(ConnectVideo(VideoType("FLV1", 320, 240, 400000)), VFW_E_ALREADY_CONNECTED);
}

TEST_F(InpinTest, VideoQueryAccept) {
  ComPtr<IPin> video = Pin(mux, u"video");
  MediaType anyVideo;
  anyVideo.majortype = MEDIATYPE_Video;
  MediaType noneSubtype = anyVideo;
  // MEDIASUBTYPE_None is a GUID of its own, not the null GUID, so it is tried separately from a
  // type whose subtype was never set.
  noneSubtype.subtype = MEDIASUBTYPE_None;
  EXPECT_EQ(video->QueryAccept(&anyVideo), S_OK);
  EXPECT_EQ(video->QueryAccept(&noneSubtype), S_OK);
  EXPECT_EQ(video->QueryAccept(Accepts(VideoType("VP62", 320, 240, 400000))), S_OK);
  // A query says no with S_FALSE, where ReceiveConnection returns VFW_E_TYPE_NOT_ACCEPTED for this
  // same type.
  EXPECT_EQ(video->QueryAccept(Accepts(VideoType("VP62", 0, 240, 400000))), S_FALSE);
  // H.264 connects only through ReceiveConnection.
  EXPECT_EQ(video->QueryAccept(Accepts(VideoType("FLV7", 320, 240, 400000))), S_FALSE);
  EXPECT_EQ(ConnectVideo(VideoType("FLV7", 320, 240, 400000)), S_OK);
  EXPECT_EQ(video->QueryAccept(Accepts(Aac())), S_FALSE);
}

TEST_F(InpinTest, AudioFlagsBytes) {
  const struct {
    const char* what;
    MediaType type;
    // First byte of an FLV audio tag: format in the high nibble, then two bits of rate, one for
    // 16-bit samples, one for stereo. MP3 at 22050 Hz mono is format 2, rate 2, 16-bit, not
    // stereo: 0010 10 1 0, or 0x2A. AAC gives 0xAF whatever its real rate and channels, and
    // Nellymoser at 8000 Hz has a format number of its own, 5 instead of 6.
    BYTE flags;
    const char16_t* name;
  } cases[] = {
      {"AAC mono 22050", Aac(22050, 1), 0xAF, u"AAC"},
      {"AAC stereo 44100", Aac(44100, 2), 0xAF, u"AAC"},
      {"MP3 44100 stereo", Mp3(44100, 2), 0x2F, u"MP3"},
      {"MP3 22050 mono", Mp3(22050, 1), 0x2A, u"MP3"},
      {"MP3 8000", Mp3(8000, 1), 0x22, u"MP3"},
      {"Nellymoser 8000", Nellymoser(8000), 0x52, u"Nellymoser"},
      {"Nellymoser 22050", Nellymoser(22050), 0x6A, u"Nellymoser"},
      {"Nellymoser 44100 extensible", NellymoserExtensible(44100), 0x6E, u"Nellymoser"},
      {"PCM 44100 16-bit stereo", Pcm(44100, 2), 0x0F, u"PCM"},
      {"PCM 11025 8-bit mono", AudioType(MEDIASUBTYPE_PCM, {1, 1, 11025, 8, 0}), 0x04, u"PCM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ConnectAudio(c.type), S_OK);
    EXPECT_EQ(filter->AudioPin().Flags(), c.flags);
    EXPECT_EQ(PinName(u"audio"), c.name);
    EXPECT_EQ(Pin(mux, u"audio")->Disconnect(), S_OK);
    EXPECT_EQ(PinName(u"audio"), u"audio");
  }
}

TEST_F(InpinTest, AudioRefusals) {
  // The last value is cbSize, here one above the accepted 22.
  MediaType aacTooLong = AudioType(InpinAudio::MEDIASUBTYPE_AAC, {0xFF, 2, 44100, 16, 23});
  MediaType mp3Short = Mp3();
  // Only the declared length shrinks, to one byte under the 30 that WAVEFORMATEX (18) and the 12
  // extra MP3 bytes take together.
  mp3Short.cbFormat = 29;
  MediaType tagMismatch = AudioType(MEDIASUBTYPE_PCM, {0x55, 2, 44100, 16, 0});
  MediaType extensibleWithoutSubFormat = NellymoserExtensible(22050);
  // The format tag and subtype stay as they were, so the zeroed SubFormat alone causes the
  // refusal.
  std::memset(extensibleWithoutSubFormat.pbFormat + offsetof(WAVEFORMATEXTENSIBLE, SubFormat), 0, sizeof(GUID));
  // The limits depend on the codec: 8000 Hz is refused for PCM but connects for MP3 and
  // Nellymoser, and cbSize may reach 22 for AAC, 12 for MP3 and 0 for PCM.
  const struct {
    const char* what;
    MediaType type;
  } cases[] = {
      {"PCM at 8000 Hz", Pcm(8000, 1)},
      {"PCM with 0 bits", AudioType(MEDIASUBTYPE_PCM, {1, 2, 44100, 0, 0})},
      {"PCM with cbSize", AudioType(MEDIASUBTYPE_PCM, {1, 2, 44100, 16, 2})},
      {"Nellymoser stereo", AudioType(ryxcommon::DS::FourccSubtype(0xFFFF), {0xFFFF, 2, 22050, 16, 0})},
      {"Nellymoser extensible stereo", NellymoserExtensible(22050, 2)},
      {"extensible without the Nellymoser sub-format", extensibleWithoutSubFormat},
      {"AAC cbSize over 22", aacTooLong},
      {"MP3 format under 30 bytes", mp3Short},
      {"MP3 cbSize over 12", AudioType(ryxcommon::DS::FourccSubtype(0x55), {0x55, 2, 44100, 16, 13})},
      {"rate 48000", Pcm(48000)},
      {"24 bits", AudioType(MEDIASUBTYPE_PCM, {1, 2, 44100, 24, 0})},
      {"three channels", Pcm(44100, 3)},
      {"tag differs from subtype", tagMismatch},
      {"unknown subtype", AudioType(ryxcommon::DS::FourccSubtype(0x11), {0x11, 1, 22050, 4, 0})},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectAudio(c.type), VFW_E_TYPE_NOT_ACCEPTED) << c.what;
  EXPECT_FALSE(filter->AudioPin().IsConnected());
}

TEST_F(InpinTest, PlainNellymoserIsStoredAndAnnouncedAsExtensible) {
  ASSERT_EQ(ConnectAudio(Nellymoser(22050)), S_OK);
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(Pin(mux, u"audio")->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(connected.subtype, InpinAudio::MEDIASUBTYPE_NM);
  // Must hold before the memcpy below, which reads a whole WAVEFORMATEXTENSIBLE from the block.
  ASSERT_EQ(connected.cbFormat, sizeof(WAVEFORMATEXTENSIBLE));
  WAVEFORMATEXTENSIBLE stored;
  std::memcpy(&stored, connected.pbFormat, sizeof(stored));
  EXPECT_EQ(stored.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  // A 64-byte block covers 256 samples, so a sample costs a quarter of a byte: 22050 / 4 is 5512
  // in integer division.
  EXPECT_EQ(stored.Format.nAvgBytesPerSec, 22050u / 4);
  EXPECT_EQ(stored.Format.nBlockAlign, 64);
  // The bytes that WAVEFORMATEXTENSIBLE (40) adds to WAVEFORMATEX (18).
  EXPECT_EQ(stored.Format.cbSize, 22);
  EXPECT_EQ(stored.Samples.wSamplesPerBlock, 256);
  EXPECT_EQ(stored.dwChannelMask, 4u);
  EXPECT_EQ(stored.SubFormat, InpinAudio::MEDIASUBTYPE_NM);
  // At this rate two 64-byte packets are joined in one tag body.
  EXPECT_EQ(filter->AudioPin().PacketsPerBody(), 2);
  ryxcommon::DS::FreeMediaType(&connected);
}

TEST_F(InpinTest, AudioQueryAccept) {
  ComPtr<IPin> audio = Pin(mux, u"audio");
  EXPECT_EQ(audio->QueryAccept(Accepts(Pcm())), S_OK);
  EXPECT_EQ(audio->QueryAccept(Accepts(Mp3())), S_OK);
  EXPECT_EQ(audio->QueryAccept(Accepts(NellymoserExtensible(8000))), S_OK);
  // AAC only connects; MP3 8000 Hz connects but is not accepted here.
  EXPECT_EQ(audio->QueryAccept(Accepts(Aac())), S_FALSE);
  EXPECT_EQ(audio->QueryAccept(Accepts(Mp3(8000))), S_FALSE);
  EXPECT_EQ(audio->QueryAccept(Accepts(Pcm(8000))), S_FALSE);
  EXPECT_EQ(audio->QueryAccept(Accepts(VideoType("VP62", 320, 240, 400000))), S_FALSE);
}

TEST_F(InpinTest, AllocatorRequirementsAskForATwoBytePrefix) {
  ComPtr<IMemInputPin> audio, video;
  Pin(mux, u"audio")->QueryInterface(IID_IMemInputPin, audio.ppv());
  Pin(mux, u"video")->QueryInterface(IID_IMemInputPin, video.ppv());
  ALLOCATOR_PROPERTIES properties{};
  // The inputs differ when unconnected: audio refuses to answer, while video already reports its
  // requirements, with a buffer count of 0.
  EXPECT_EQ(audio->GetAllocatorRequirements(&properties), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(video->GetAllocatorRequirements(&properties), S_OK);
  EXPECT_EQ(properties.cBuffers, 0);
  EXPECT_EQ(properties.cbAlign, 1);
  // Room in front of the sample data for the tag's header bytes; a sample that lacks it has to be
  // copied to get its header.
  EXPECT_EQ(properties.cbPrefix, 2);
  ASSERT_EQ(ConnectAudio(Pcm()), S_OK);
  ASSERT_EQ(audio->GetAllocatorRequirements(&properties), S_OK);
  EXPECT_EQ(properties.cBuffers, 3);
  ComPtr<RyxFlvSDK::IAllocatorConfig> settings;
  Pin(mux, u"audio")->QueryInterface(uuidof<RyxFlvSDK::IAllocatorConfig>(), settings.ppv());
  // The count can be changed on a connected input and shows in the next answer, replacing the 3
  // seen above.
  settings->SetBufferCount(5);
  audio->GetAllocatorRequirements(&properties);
  EXPECT_EQ(properties.cBuffers, 5);
}

TEST_F(InpinTest, AudioSpecificConfigOverTheBufferIsRefused) {
  ComPtr<RyxFlvSDK::IAACConfig> aac = OutputInterface<RyxFlvSDK::IAACConfig>(mux);
  ASSERT_TRUE(aac);
  const std::vector<uint8_t> config{0x12, 0x10};
  EXPECT_EQ(aac->SetAudioSpecificConfig(config.data(), 2), S_OK);
  const std::vector<uint8_t> tooLong(1025, 0xAA);
  EXPECT_EQ(aac->SetAudioSpecificConfig(tooLong.data(), 1025), E_INVALIDARG);
  // 1024 bytes is the largest size taken, and the refused call before it does not get in the way.
  EXPECT_EQ(aac->SetAudioSpecificConfig(tooLong.data(), 1024), S_OK);
  EXPECT_TRUE(OutputInterface<RyxFlvSDK::IH264Config>(mux));
}

TEST_F(InpinTest, ConnectionsNeedAStoppedFilter) {
  ASSERT_EQ(ConnectVideo(VideoType("VP62", 320, 240, 400000)), S_OK);
  ASSERT_EQ(mux->Pause(), S_OK);
  // Pausing is enough to lock the connections. The state is what refuses here, as this type
  // connects on a stopped filter.
  EXPECT_EQ(ConnectAudio(Mp3()), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Pin(mux, u"video")->Disconnect(), VFW_E_NOT_STOPPED);
  mux->Stop();
  EXPECT_EQ(Pin(mux, u"video")->Disconnect(), S_OK);
  // Nothing is left to disconnect, which counts as S_FALSE and not as an error.
  EXPECT_EQ(Pin(mux, u"video")->Disconnect(), S_FALSE);
}

}  // namespace
}  // namespace lvtest
