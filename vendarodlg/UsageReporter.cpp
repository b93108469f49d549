/*
 * Turns settings and end-of-encoding figures into named groups of key and value texts for the
 * tracking library. StartSession has to come first, since m_handle is 0 until then and the other
 * calls return early on 0. Each report opens a group with NewGroup and passes the id it gets to
 * AddToGroup for every entry. Texts are UTF-16 here and are narrowed just before they reach the
 * library.
 */
#include "vendarodlg/UsageReporter.h"

#include <cstdarg>
#include <cstdio>

#include "media/framework/TextFunctions.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/WideString.h"
#include "profile/OptionTables.h"
#include "vendarodlg/VersionBlock.h"

namespace {

// The report's own words for the VP6 CPU usage (the option list calls index 2 "Average").
constexpr std::array<const char16_t*, 4> kCpuUsageWords = {u"Very Low", u"Low", u"Medium", u"Dedicated"};

// Formats in 8-bit and widens the result. Text beyond 1023 bytes is cut off by vsnprintf; the
// attribute lets the compiler check literal formats against their arguments.
__attribute__((format(printf, 1, 2))) std::u16string FormatString(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return Utf8ToUtf16(text);
}

// The entry at index, empty outside the list.
template <std::size_t N>
std::u16string Word(const std::array<const char16_t*, N>& words, unsigned index) {
  // The index is unsigned, so a negative value converted to it becomes huge and also gives the
  // empty text.
  return index < N ? std::u16string(words[index]) : std::u16string();
}

std::u16string TrueFalse(bool value) { return value ? u"true" : u"false"; }

std::u16string H264ProfileWord(unsigned profile) {
  if (profile == 1) return u"H264_BASE_PROFILE";
  if (profile == 2) return u"H264_MAIN_PROFILE";
  return u"";
}

// Codec 0 and codecs above 4 both give an empty text; 3 gives "AAC".
std::u16string AudioFormatWord(unsigned codec) {
  return Word(std::array<const char16_t*, 5>{u"", u"Mp3", u"NellyMoser", u"AAC", u"HE-AAC"}, codec);
}

std::u16string ChannelsWord(unsigned channels) {
  return Word(std::array<const char16_t*, 4>{u"", u"Mono", u"Stereo", u"Parameteric Stereo"}, channels);
}

}  // namespace

void UsageReporter::StartSession() {
  // A second call keeps the open session and its handle instead of overwriting it.
  if (m_handle != 0) return;
  UTStartSession(&m_handle, "LVQE", "LVQE", "3.1", StringToNarrow(kProductVersion).c_str(), "En");
}

int UsageReporter::NewGroup(const std::u16string& event, const std::u16string& group, const std::u16string& subGroup) {
  if (m_handle == 0) return -1;
  // Stays -1 if the library does not fill in an id.
  int id = -1;
  UTNewDataGroup(m_handle, StringToNarrow(event).c_str(), StringToNarrow(group).c_str(),
                 StringToNarrow(subGroup).c_str(), &id, 0, 0);
  return id;
}

void UsageReporter::AddToGroup(int group, const std::u16string& key, const std::u16string& value) {
  if (m_handle == 0) return;
  UTAddToGroup(m_handle, group, StringToNarrow(key).c_str(), StringToNarrow(value).c_str());
}

void UsageReporter::LogEvent(const std::u16string& category, const std::u16string& name, const std::u16string& value) {
  if (m_handle == 0) return;
  UTLogEvent(m_handle, StringToNarrow(category).c_str(), StringToNarrow(name).c_str(), StringToNarrow(value).c_str(),
             0, 0);
}

// The early return saves building texts that the helpers would drop anyway without a session.
// Video and audio are reported only when enabled.
void UsageReporter::ReportEncodingSettings(const CaptureSettings& settings) {
  if (m_handle == 0) return;
  if (settings.videoEnabled) ReportVideoSettings(settings);
  if (settings.audioEnabled) ReportAudioSettings(settings);
  ReportOutputSettings(settings);
}

void UsageReporter::ReportVideoSettings(const CaptureSettings& settings) {
  const VideoInfo& video = settings.videoinfo;
  // The event and group names are the same for the video, audio and output reports; the third name
  // tells them apart.
  const int group = NewGroup(u"Start_Encoding", u"Encoding_Settings", u"Video_Settings");
  AddToGroup(group, u"VIDEO_DEVICE", video.videodevice);
  // Codec 2 reports the H.264 entries and 1 the VP6 entries; any other value reports an empty
  // format and no codec details.
  if (video.videoCodec == 2) {
    const auto& h264 = video.advanced.h264;
    AddToGroup(group, u"VIDEO_FORMAT", u"H.264");
    AddToGroup(group, u"VIDEO_FORMAT_H264_PROFILE", H264ProfileWord(h264.profile));
    // "%f" writes six decimals, so a level of 4 is reported as "4.000000".
    AddToGroup(group, u"VIDEO_FORMAT_H264_LEVEL", FormatString("%f", static_cast<double>(h264.level)));
    // The stored key frame value is one less than the number reported: 0 is reported as 1, 59 as
    // 60.
    AddToGroup(group, u"VIDEO_FORMAT_H264_KEYFRAMEFREQUENCY", FormatString("%u", h264.keyFrame + 1u));
  } else if (video.videoCodec == 1) {
    const auto& vp6 = video.advanced.vp6;
    AddToGroup(group, u"VIDEO_FORMAT", u"VP6");
    AddToGroup(group, u"VIDEO_FORMAT_VP6_KEYFRAMEFREQUENCY", FormatString("%u", vp6.keyFrame + 1u));
    AddToGroup(group, u"VIDEO_FORMAT_VP6_QUALITY", Word(Vp6QualityNames, vp6.quality));
    AddToGroup(group, u"VIDEO_FORMAT_VP6_NOISEREDUCTION", Word(Vp6NoiseReductionNames, vp6.noiseReduction));
    AddToGroup(group, u"VIDEO_FORMAT_VP6_DATARATEWINDOW", Word(Vp6DatarateWindowNames, vp6.dataRateWindow));
    // Uses the report's own word list, not the option list, so index 2 is reported as "Medium".
    AddToGroup(group, u"VIDEO_FORMAT_VP6_CPUUSAGE", Word(kCpuUsageWords, vp6.cpuUsage));
  } else {
    AddToGroup(group, u"VIDEO_FORMAT", u"");
  }
  AddToGroup(group, u"VIDEO_FRAMERATE", FormatString("%lf", video.frameRate));
  AddToGroup(group, u"VIDEO_INPUTSIZE",
             FormatString("%u x %u", static_cast<unsigned>(video.captureWidth), static_cast<unsigned>(video.captureHeight)));
  AddToGroup(group, u"STREAM_COUNT", FormatString("%u", static_cast<unsigned>(video.outputs.size())));
  for (std::size_t i = 0; i < video.outputs.size(); ++i) {
    const OutputStream& stream = video.outputs[i];
    // Numbered from 0, unlike the stream keys of the statistics. A first stream of 350 at 320 by
    // 240 becomes MBR_SETTING_0 with "350_320x240".
    AddToGroup(group, FormatString("MBR_SETTING_%u", static_cast<unsigned>(i)),
               FormatString("%u_%ux%u", static_cast<unsigned>(stream.bitrate), static_cast<unsigned>(stream.width),
                            static_cast<unsigned>(stream.height)));
  }
  AddToGroup(group, u"VIDEO_CROP", TrueFalse(video.crop.enabled));
  AddToGroup(group, u"VIDEO_DEINTERLACE", TrueFalse(video.deinterlace));
  AddToGroup(group, u"VIDEO_TIMECODE", TrueFalse(video.timecodeinfo.enabled));
}

void UsageReporter::ReportAudioSettings(const CaptureSettings& settings) {
  const int group = NewGroup(u"Start_Encoding", u"Encoding_Settings", u"Audio_Settings");
  AddToGroup(group, u"AUDIO_DEVICE", settings.audiodevice);
  AddToGroup(group, u"AUDIO_FORMAT", AudioFormatWord(settings.audioCodec));
  AddToGroup(group, u"AUDIO_CHANNELS", ChannelsWord(settings.channels));
  AddToGroup(group, u"AUDIO_SAMPLERATE", FormatString("%u", static_cast<unsigned>(settings.sampleRate)));
  AddToGroup(group, u"AUDIO_BITRATE", FormatString("%u", static_cast<unsigned>(settings.audioBitrate)));
}

void UsageReporter::ReportOutputSettings(const CaptureSettings& settings) {
  const int group = NewGroup(u"Start_Encoding", u"Encoding_Settings", u"Output_Settings");
  AddToGroup(group, u"OUTPUT_STREAMING", TrueFalse(settings.streamingEnabled));
  // The two streaming details are sent only when streaming is on, so their absence differs from a
  // "false".
  if (settings.streamingEnabled) {
    AddToGroup(group, u"OUTPUT_STREAMING_AUTOADJUST", TrueFalse(settings.videoinfo.autoAdjust.enabled));
    AddToGroup(group, u"OUTPUT_STREAMING_DVR", TrueFalse(settings.dvrEnabled));
  }
  const SaveFileSettings& file = settings.saveFileSettings;
  AddToGroup(group, u"OUTPUT_SAVEFILE", TrueFalse(file.enabled));
  // One entry covers both limits: "true" when the file is limited by size, by time or by both.
  if (file.enabled) AddToGroup(group, u"OUTPUT_SAVEFILE_FILECHUNKING", TrueFalse(file.limitSize || file.limitTime));
}

void UsageReporter::ReportEncodingStatistics(const StatisticsTexts& statistics) {
  if (m_handle == 0 || statistics.IsEmpty()) return;
  // The order has to follow the StreamText enum, because the same index picks the key here and the
  // text in the record.
  static constexpr const char* kStreamKeys[StatisticsTexts::kStreamTexts] = {
      "STREAM_%d_AVG_ENC_VIDEO_TIME",       "STREAM_%d_AVG_ENC_VIDEO_BITRATE",
      "STREAM_%d_AVG_ENC_VIDEO_INPUT_FPS",  "STREAM_%d_AVG_ENC_VIDEO_INPUT_DROPS",
      "STREAM_%d_AVG_ENC_VIDEO_OUTPUT_FPS", "STREAM_%d_AVG_ENC_VIDEO_OUTPUT_DROPS"};
  const int group = NewGroup(u"Stop_Encoding", u"Session_Statstics", u"Encoding_Statstics");
  // The count may exceed the fixed array, so it is capped: 12 streams report the first 10. A
  // negative count reports no stream, as the loop never runs.
  const int streams = statistics.streamCount < StatisticsTexts::kMaxStreams ? statistics.streamCount
                                                                            : StatisticsTexts::kMaxStreams;
  // Keys count streams from 1: s = 0 with kBitrate becomes STREAM_1_AVG_ENC_VIDEO_BITRATE.
  for (int s = 0; s < streams; ++s)
    for (int t = 0; t < StatisticsTexts::kStreamTexts; ++t)
      AddToGroup(group, FormatString(kStreamKeys[t], s + 1), statistics.streams[s][t]);
  // Sent even when empty, as long as the record as a whole has something to report.
  AddToGroup(group, u"STREAM_AVG_ENC_AUDIO_TIME", statistics.audioTime);
  AddToGroup(group, u"STREAM_AVG_ENC_AUDIO_BITRATE", statistics.audioBitrate);
}

void UsageReporter::ReportPublishingStatistics(const std::array<std::u16string, 6>& texts) {
  if (m_handle == 0) return;
  // The callers' array must keep this order: three primary server figures, then the same three for
  // the backup server.
  static constexpr const char16_t* kKeys[6] = {u"PRIMARY_SERVER_BANDWIDTH", u"PRIMARY_SERVER_BUFFER",
                                               u"PRIMARY_SERVER_FRAMEDROPS", u"BACKUP_SERVER_BANDWIDTH",
                                               u"BACKUP_SERVER_BUFFER",      u"BACKUP_SERVER_FRAMEDROPS"};
  const int group = NewGroup(u"Stop_Encoding", u"Session_Statstics", u"Publishing_Statstics");
  for (int i = 0; i < 6; ++i) AddToGroup(group, kKeys[i], texts[i]);
}

void UsageReporter::CloseSession() {
  // The destructor calls this too, so it must accept a reporter that never opened a session.
  if (m_handle == 0) return;
  UTCloseSession(&m_handle);
}
