/*
 * Gathers stream properties from the capture settings and hands them on in two forms: as single
 * entries set on each multiplexer, and as a finished AMF0 "onMetaData" message stored with the
 * output manager. Both start from the user's own entries and then add the video and audio values.
 * The StreamMetadata methods walk the outputs by index, find each multiplexer's pin through the
 * graph, and return E_FAIL at the first one missing, with earlier outputs already served.
 * PassMuxMetadataToChannels forwards what the multiplexer holds at that moment, so entries meant
 * to go along must be set before.
 */
#include "engine/StreamMetadata.h"

#include <limits>

#include "engine/MuxLookup.h"
#include "engine/TextConversion.h"
#include "engine/VendaroCore.h"
#include "engine/VideoEncoderSetup.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/framework/Amf0Writer.h"

namespace VDCore {

namespace {

constexpr WORD kVp6 = 1;
constexpr WORD kH264 = 2;
// AMF0 stores a key's length in 16 bits, so 65535 bytes is the longest key.
constexpr size_t kMaxNameLength = std::numeric_limits<uint16_t>::max();

MetadataProperty Text(std::string name, std::string text) { return {std::move(name), false, std::move(text), 0}; }
MetadataProperty Number(std::string name, double number) { return {std::move(name), true, {}, number}; }

// A codec outside 1 to 4 gives null, and AddAudioProperties then leaves audiocodecid out.
const char* AudioCodecId(WORD codec) {
  switch (codec) {
    case 1: return ".mp3";
    case 2: return "nmos";
    case 3:
    case 4: return "mp4a";
    default: return nullptr;
  }
}

const char* VideoCodecId(const CaptureSettings& config) {
  return config.videoinfo.videoCodec == kH264 ? "avc1" : "VP62";
}

int AudioChannels(const CaptureSettings& config) { return config.channels == 1 ? 1 : 2; }

std::vector<MetadataProperty> UserEntries(const CaptureSettings& config) {
  std::vector<MetadataProperty> entries;
  for (const MetadataEntry& entry : config.metadata)
    entries.push_back(Text(ToNarrowString(entry.key), ToNarrowString(entry.value)));
  entries.push_back(Text("presetname", ToNarrowString(config.presetName)));
  return entries;
}

void AddAudioProperties(const CaptureSettings& config, std::vector<MetadataProperty>& properties) {
  properties.push_back(Text("audiodevice", ToNarrowString(config.audiodevice)));
  properties.push_back(Number("audiosamplerate", config.sampleRate));
  properties.push_back(Number("audiochannels", AudioChannels(config)));
  properties.push_back(Number("audioinputvolume", config.inputVolume));
  if (const char* codec = AudioCodecId(config.audioCodec)) properties.push_back(Text("audiocodecid", codec));
  properties.push_back(Number("audiodatarate", config.audioBitrate));
}

// The entries of output index's multiplexer record, in the order set.
std::vector<MetadataProperty> MuxEntries(const CaptureSettings& config, int index) {
  std::vector<MetadataProperty> entries = UserEntries(config);
  if (config.videoEnabled) {
    const auto& advanced = config.videoinfo.advanced;
    // Any codec but H.264 reads the VP6 settings here, in step with VideoCodecId.
    const int keyFrame = config.videoinfo.videoCodec == kH264 ? advanced.h264.keyFrame : advanced.vp6.keyFrame;
    entries.push_back(Text("videodevice", ToNarrowString(config.videoinfo.videodevice)));
    entries.push_back(Text("videocodecid", VideoCodecId(config)));
    // The stored interval is one less than the one announced: 59 goes out as 60.
    entries.push_back(Number("videokeyframe_frequency", keyFrame + 1));
    entries.push_back(Number("videodatarate", config.videoinfo.outputs[size_t(index)].bitrate));
  }
  if (config.audioEnabled) AddAudioProperties(config, entries);
  return entries;
}

// Gives local time; asctime_r ends the text with a line feed, which stays part of the value.
std::string CreationDate(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  asctime_r(&local, text);
  return text;
}

// Code 16 goes out as 11; any other code passes unchanged, so 31 stays 31.
int AvcLevel(float level) {
  const LONG code = H264LevelTimesTen(level);
  return code == 16 ? 11 : static_cast<int>(code);
}

// 66 and 77 are the H.264 profile numbers for Baseline and Main; any other setting gives 0.
int AvcProfile(BYTE profile) { return profile == 1 ? 66 : profile == 2 ? 77 : 0; }

std::vector<MetadataProperty> MessageProperties(const CaptureSettings& config, int index, std::time_t now) {
  std::vector<MetadataProperty> properties = UserEntries(config);
  properties.push_back(Text("creationdate", CreationDate(now)));
  if (config.videoEnabled) {
    const OutputStream& stream = config.videoinfo.outputs[size_t(index)];
    const auto& advanced = config.videoinfo.advanced;
    properties.push_back(Text("videodevice", ToNarrowString(config.videoinfo.videodevice)));
    properties.push_back(Number("framerate", config.videoinfo.frameRate));
    properties.push_back(Number("width", stream.width));
    properties.push_back(Number("height", stream.height));
    properties.push_back(Text("videocodecid", VideoCodecId(config)));
    properties.push_back(Number("videodatarate", stream.bitrate));
    // Unlike in MuxEntries, a codec that is neither of the two gets no key frame entry.
    if (config.videoinfo.videoCodec == kVp6) {
      properties.push_back(Number("videokeyframe_frequency", advanced.vp6.keyFrame + 1));
    } else if (config.videoinfo.videoCodec == kH264) {
      properties.push_back(Number("avclevel", AvcLevel(advanced.h264.level)));
      properties.push_back(Number("avcprofile", AvcProfile(advanced.h264.profile)));
      properties.push_back(Number("videokeyframe_frequency", advanced.h264.keyFrame + 1));
    }
  }
  if (config.audioEnabled) AddAudioProperties(config, properties);
  return properties;
}

// One marker byte, a length of 2 bytes or 4 for a long string, then the text: "avc1" takes 7.
size_t StringValueSize(size_t length) { return 1 + (length < kAmfLongStringLength ? 2 : 4) + length; }

// Has to choose between short and long at the same limit as StringValueSize, or the message buffer
// would come out the wrong size.
size_t WriteStringValue(const std::string& text, uint8_t* buffer, size_t position) {
  buffer[position++] = text.size() < kAmfLongStringLength ? AMF0_STRING : AMF0_LONG_STRING;
  return WriteAmfStringBody(text.data(), text.size(), buffer, position);
}

}  // namespace

std::vector<uint8_t> MakeMetadataMessage(VendaroCore& core, const CaptureSettings& config, int index,
                                         std::time_t now) {
  std::vector<MetadataProperty> properties = MessageProperties(config, index, now);
  // Keys that are too long go before the size is worked out, so both loops below see the same
  // list.
  std::erase_if(properties, [&](const MetadataProperty& property) {
    if (property.name.size() <= kMaxNameLength) return false;
    core.FileLog(u"Metadata entry left out: its key is longer than 65535 bytes.");
    return true;
  });
  const std::string name = "onMetaData";
  // The name takes 13 bytes, the object start 1 and the object end 3, so a message without
  // properties has 17 bytes.
  size_t size = StringValueSize(name.size()) + 1 + 3;
  // A number named "width" adds 2 bytes for the key length, 5 for the key and 9 for marker and
  // double, 16 in all.
  for (const MetadataProperty& property : properties)
    size += 2 + property.name.size() + (property.isNumber ? 9 : StringValueSize(property.text.size()));
  // The writers get only the buffer and a position, no end, so the size has to cover everything
  // they write.
  std::vector<uint8_t> message(size, 0);
  size_t position = WriteStringValue(name, message.data(), 0);
  position = WriteAmfObjectStart(message.data(), position);
  for (const MetadataProperty& property : properties) {
    position = WriteAmfStringBody(property.name.data(), property.name.size(), message.data(), position);
    position = property.isNumber ? WriteAmfNumber(property.number, message.data(), position)
                                 : WriteStringValue(property.text, message.data(), position);
  }
  position = WriteAmfObjectEnd(message.data(), position);
  message.resize(position);
  return message;
}

StreamMetadata::StreamMetadata(IFilterGraph* graph, const CaptureSettings& config)
    : m_graph(graph), m_Config(config) {}

HRESULT StreamMetadata::SendMetadataToMux() {
  const int outputs = OutputCount(m_Config);
  for (int i = 0; i < outputs; ++i) {
    ComPtr<RyxPyrel::IMetadata> metadata;
    if (FAILED(FindMuxPinInterface(m_graph, i, metadata))) return E_FAIL;
    for (const MetadataProperty& entry : MuxEntries(m_Config, i)) {
      if (entry.isNumber) {
        metadata->SetNumber(entry.name.c_str(), entry.number);
      } else {
        metadata->SetString(entry.name.c_str(), entry.text.data(), static_cast<uint32_t>(entry.text.size()));
      }
    }
  }
  return S_OK;
}

HRESULT StreamMetadata::StoreMetadataMessage(VendaroCore& core, publish::COutputManager& output) {
  const int outputs = OutputCount(m_Config);
  for (int i = 0; i < outputs; ++i) {
    ComPtr<RyxFlvSDK::IFlvMuxConfig> muxConfig;
    if (FAILED(FindMuxPinInterface(m_graph, i, muxConfig))) return E_FAIL;
    // Made anew for each output, since width, height and bitrate are taken from the stream at that
    // index.
    const std::vector<uint8_t> message = MakeMetadataMessage(core, m_Config, i, std::time(nullptr));
    output.StoreDataMessage(muxConfig->GetChannel(), "@setDataFrame", message.data(),
                            static_cast<int32_t>(message.size()));
  }
  return S_OK;
}

HRESULT StreamMetadata::PassMuxMetadataToChannels(publish::COutputManager& output) {
  const int outputs = OutputCount(m_Config);
  for (int i = 0; i < outputs; ++i) {
    ComPtr<RyxPyrel::IMetadata> metadata;
    ComPtr<RyxFlvSDK::IFlvMuxConfig> muxConfig;
    if (FAILED(FindMuxPinInterface(m_graph, i, metadata)) || FAILED(FindMuxPinInterface(m_graph, i, muxConfig)))
      return E_FAIL;
    output.SetChannelMetadata(muxConfig->GetChannel(), metadata->GetMetadata());
  }
  return S_OK;
}

}  // namespace VDCore
