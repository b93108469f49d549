// The stream metadata: the stored "onMetaData" message decoded property by property, and its
// storage with the output manager per channel.
#include "engine/StreamMetadata.h"

#include <gtest/gtest.h>

#include "engine/MuxLookup.h"
#include "engine/tests/EngineServiceTest.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/framework/Amf0Reader.h"

namespace lvtest {
namespace {

using VDCore::StreamMetadata;

// The properties of a message after its name, which must be "onMetaData".
std::vector<AmfProperty> Decode(const std::vector<uint8_t>& message) {
  // ReadAmfValue moves cursor and remaining past each value it reads, so the second call starts at
  // the object and remaining ends as what is left over. ASSERT macros can't be used here, as they
  // need a function that returns void.
  const uint8_t* cursor = message.data();
  size_t remaining = message.size();
  AmfValue name, object;
  EXPECT_TRUE(ReadAmfValue(cursor, remaining, name));
  EXPECT_EQ(name.string, "onMetaData");
  EXPECT_TRUE(ReadAmfValue(cursor, remaining, object));
  EXPECT_EQ(object.type, AMF0_OBJECT);
  EXPECT_EQ(remaining, 0u);
  return object.properties;
}

// Keeps the order of the message and repeated names, so comparing the result with a full list also
// catches a moved, doubled or unexpected property.
std::vector<std::string> Names(const std::vector<AmfProperty>& properties) {
  std::vector<std::string> names;
  for (const AmfProperty& property : properties) names.push_back(property.name);
  return names;
}

// Returns a reference into the given vector, which has to outlive its use. A missing name doesn't
// fail here but reads as a default AmfValue, so presence is checked through Names.
const AmfValue& Value(const std::vector<AmfProperty>& properties, const std::string& name) {
  static const AmfValue none;
  for (const AmfProperty& property : properties)
    if (property.name == name) return property.value;
  return none;
}

CaptureSettings AudioOnly() {
  CaptureSettings config;
  config.audioEnabled = true;
  config.audiodevice = u"Line In";
  config.audioCodec = 3;
  config.channels = 1;
  config.sampleRate = 22050;
  config.inputVolume = 80;
  config.audioBitrate = 48;
  config.metadata = {{u"author", u"me"}, {u"title", u"Evening news"}};
  config.presetName = u"Low";
  return config;
}

// The three outputs differ in size and bitrate, so a message built for the wrong index can't pass.
// The tests expect codec 1 to read back as VP62 and codec 2 as avc1.
CaptureSettings VideoOnly(WORD codec) {
  CaptureSettings config;
  config.videoEnabled = true;
  config.videoinfo.videodevice = u"Camera";
  config.videoinfo.videoCodec = codec;
  config.videoinfo.frameRate = 29.97;
  config.videoinfo.outputs = {{300, 320, 240}, {700, 640, 480}, {100, 160, 120}};
  // The message carries one more than the setting: 4 here is read back as 5, and the H.264 test's
  // 1 as 2.
  if (codec == 1) config.videoinfo.advanced.vp6.keyFrame = 4;
  return config;
}

using MetadataMessage = EngineServiceTest;

TEST_F(MetadataMessage, AudioOnly) {
  const auto properties = Decode(VDCore::MakeMetadataMessage(Engine(), AudioOnly(), 0, std::time(nullptr)));
  // The configured entries come first in their own order, followed by the preset name and the
  // date, then the audio group.
  EXPECT_EQ(Names(properties),
            (std::vector<std::string>{"author", "title", "presetname", "creationdate", "audiodevice", "audiosamplerate",
                                      "audiochannels", "audioinputvolume", "audiocodecid", "audiodatarate"}));
  EXPECT_EQ(Value(properties, "title").string, "Evening news");
  EXPECT_EQ(Value(properties, "presetname").string, "Low");
  EXPECT_EQ(Value(properties, "audiodevice").string, "Line In");
  EXPECT_EQ(Value(properties, "audiosamplerate").number, 22050);
  EXPECT_EQ(Value(properties, "audiochannels").number, 1);
  EXPECT_EQ(Value(properties, "audioinputvolume").number, 80);
  EXPECT_EQ(Value(properties, "audiocodecid").string, "mp4a");
  EXPECT_EQ(Value(properties, "audiodatarate").number, 48);
}

TEST_F(MetadataMessage, CreationDateIsTheLocalTimeInAsctimeForm) {
  std::tm moment{};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 0;
  moment.tm_mday = 5;
  moment.tm_hour = 7;
  moment.tm_min = 8;
  moment.tm_sec = 9;
  // mktime takes the fields as local time, and -1 lets it work out daylight saving itself, so the
  // expected text doesn't depend on the machine's time zone.
  moment.tm_isdst = -1;
  const std::time_t now = std::mktime(&moment);
  const auto properties = Decode(VDCore::MakeMetadataMessage(Engine(), AudioOnly(), 0, now));
  const std::string date = Value(properties, "creationdate").string;
  EXPECT_EQ(date, "Mon Jan  5 07:08:09 2026\n");
  // The asctime form pads a one-digit day with a space, giving 24 characters, and its closing
  // newline is part of the stored value as the 25th.
  EXPECT_EQ(date.size(), 25u);
}

TEST_F(MetadataMessage, VideoOnlyEachOutputItsOwnSize) {
  const CaptureSettings config = VideoOnly(1);
  for (int i = 0; i < 3; ++i) {
    const auto properties = Decode(VDCore::MakeMetadataMessage(Engine(), config, i, std::time(nullptr)));
    EXPECT_EQ(Names(properties),
              (std::vector<std::string>{"presetname", "creationdate", "videodevice", "framerate", "width", "height",
                                        "videocodecid", "videodatarate", "videokeyframe_frequency"}));
    const OutputStream& stream = config.videoinfo.outputs[size_t(i)];
    EXPECT_EQ(Value(properties, "width").number, stream.width);
    EXPECT_EQ(Value(properties, "height").number, stream.height);
    EXPECT_EQ(Value(properties, "videodatarate").number, stream.bitrate);
    // AMF0 numbers are 8-byte doubles, so 29.97 comes back bit for bit and an exact comparison
    // holds.
    EXPECT_EQ(Value(properties, "framerate").number, 29.97);
    EXPECT_EQ(Value(properties, "videocodecid").string, "VP62");
    EXPECT_EQ(Value(properties, "videokeyframe_frequency").number, 5);
  }
}

TEST_F(MetadataMessage, H264LevelAndProfileCodes) {
  struct Case {
    float level;
    BYTE profile;
    double avclevel, avcprofile;
  };
  // The level code isn't simply ten times the level: 3.1 gives 31 and 5.1 gives 51, but 1.6 gives
  // 11, the same as 1.1. Profiles 1 and 2 give 66 and 77, and 3 gives 0.
  const Case cases[] = {{3.1f, 1, 31, 66}, {1.6f, 2, 11, 77}, {1.1f, 3, 11, 0}, {5.1f, 2, 51, 77}};
  for (const Case& c : cases) {
    CaptureSettings config = VideoOnly(2);
    config.videoinfo.advanced.h264.level = c.level;
    config.videoinfo.advanced.h264.profile = c.profile;
    config.videoinfo.advanced.h264.keyFrame = 1;
    const auto properties = Decode(VDCore::MakeMetadataMessage(Engine(), config, 0, std::time(nullptr)));
    EXPECT_EQ(Names(properties),
              (std::vector<std::string>{"presetname", "creationdate", "videodevice", "framerate", "width", "height",
                                        "videocodecid", "videodatarate", "avclevel", "avcprofile",
                                        "videokeyframe_frequency"}))
        << c.level;
    EXPECT_EQ(Value(properties, "avclevel").number, c.avclevel) << c.level;
    EXPECT_EQ(Value(properties, "avcprofile").number, c.avcprofile) << c.level;
    EXPECT_EQ(Value(properties, "videocodecid").string, "avc1");
    EXPECT_EQ(Value(properties, "videokeyframe_frequency").number, 2);
  }
}

TEST_F(MetadataMessage, AnEmptyPresetIsAnEmptyString) {
  CaptureSettings config;
  const std::vector<uint8_t> message = VDCore::MakeMetadataMessage(Engine(), config, 0, std::time(nullptr));
  // With no entries, presetname is the first property. After the name string (02, length 10) come
  // the object marker 03, the key with its length 10, then 02 and a zero length: an empty value is
  // written, not left out.
  const std::vector<uint8_t> start = {0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 0x03,
                                      0x00, 0x0A, 'p', 'r', 'e', 's', 'e', 't', 'n', 'a', 'm', 'e', 0x02, 0x00, 0x00};
  ASSERT_GT(message.size(), start.size());
  EXPECT_EQ(std::vector<uint8_t>(message.begin(), message.begin() + long(start.size())), start);
  // An AMF0 object ends with an empty key, 00 00, and the end marker 09.
  EXPECT_EQ(std::vector<uint8_t>(message.end() - 3, message.end()), (std::vector<uint8_t>{0x00, 0x00, 0x09}));
}

TEST_F(MetadataMessage, TextsAreUtf8AndLongOnesFit) {
  CaptureSettings config = AudioOnly();
  const std::u16string longValue(70000, u'v');
  // A key has a 16-bit length, so 70000 bytes can't be stored and the whole entry goes. A value of
  // that size still fits, as a long string with a 32-bit length.
  config.metadata = {{u"city", u"K\u00f8benhavn \u20ac"}, {std::u16string(70000, u'k'), u"dropped"},
                     {u"long", longValue}};
  const auto properties = Decode(VDCore::MakeMetadataMessage(Engine(), config, 0, std::time(nullptr)));
  // The literal is split because a hex escape takes in every hex digit that follows, and the b and
  // e of the word are such digits.
  EXPECT_EQ(Value(properties, "city").string, "K\xc3\xb8" "benhavn \xe2\x82\xac");
  EXPECT_EQ(Value(properties, "long").type, AMF0_LONG_STRING);
  EXPECT_EQ(Value(properties, "long").string.size(), 70000u);
  EXPECT_EQ(Names(properties)[1], "long");
  EXPECT_EQ(Value(properties, "audiodatarate").number, 48);
  EXPECT_EQ(Lines(u"FileLog"),
            std::vector<std::u16string>{u"Metadata entry left out: its key is longer than 65535 bytes."});
}

// Real multiplexers in a graph of the test, each on its own channel.
class MetadataStore : public EngineServiceTest {
 public:
  // Output i gets channel 10 + i, so a mix-up of output index and channel number shows.
  void AddMuxes(int count) {
    for (int i = 0; i < count; ++i) {
      ComPtr<IBaseFilter> mux = CreateMux();
      OutputInterface<RyxFlvSDK::IFlvMuxConfig>(mux)->SetOutput(10 + i, &recorder);
      graph.AddFilter(mux, VDCore::GetMuxNameByIndex(i).c_str());
    }
  }
  std::vector<uint8_t> Stored(int channel) {
    const publish::DataMessage* message = nullptr;
    if (!output.GetDataMessage(channel, message)) return {};
    EXPECT_EQ(message->name, "@setDataFrame");
    return message->bytes;
  }

  PacketRecorder recorder;
  publish::COutputManager output{&Engine()};
};

TEST_F(MetadataStore, OneMessagePerChannelAndTheFirstStays) {
  AddMuxes(3);
  CaptureSettings config = VideoOnly(1);
  ASSERT_EQ(StreamMetadata(&graph, config).StoreMetadataMessage(Engine(), output), S_OK);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Value(Decode(Stored(10 + i)), "width").number, config.videoinfo.outputs[size_t(i)].width);
  const std::vector<uint8_t> first = Stored(10);
  // The new preset name would change the bytes, so the equality below proves that a second store
  // returns S_OK yet keeps the first message.
  config.presetName = u"changed";
  ASSERT_EQ(StreamMetadata(&graph, config).StoreMetadataMessage(Engine(), output), S_OK);
  EXPECT_EQ(Stored(10), first);
}

TEST_F(MetadataStore, AMissingMultiplexerFails) {
  AddMuxes(2);
  // Three outputs meet two multiplexers: channels 10 and 11 belong to outputs 0 and 1, and output
  // 2 has none.
  const CaptureSettings config = VideoOnly(1);
  EXPECT_EQ(StreamMetadata(&graph, config).StoreMetadataMessage(Engine(), output), E_FAIL);
  EXPECT_EQ(StreamMetadata(&graph, config).SendMetadataToMux(), E_FAIL);
  EXPECT_FALSE(Stored(10).empty());  // the outputs before it keep theirs
  EXPECT_TRUE(Stored(12).empty());
}

}  // namespace
}  // namespace lvtest
