/*
 * Supplies the shared data and byte helpers of the profile tests. FillEveryField gives a profile
 * distinctive values, Dump turns a profile into comparable text, and XmlBytes writes one to memory
 * in the byte form a saved file has. Utf16LeBytes brings expected text into that same form, so
 * both sides of a comparison go through one conversion. ReadBytes and WriteBytes move raw file
 * content without changing line ends.
 */
#include "profile/tests/ProfileFixtures.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/win32/WideString.h"

namespace profiletest {

// The golden files hold the XML of exactly these values, so changing one here means changing them
// too. The root element name, the path, the metadata page flag and the H.264 settings keep
// whatever the caller's profile had.
void FillEveryField(EncodingProfile& profile) {
  profile.presetName = u"Custom";
  // The ampersand and angle brackets have to be escaped in XML.
  profile.presetDescription = u"Q&A <live> feed";
  profile.videoEnabled = true;
  // Characters beyond ASCII exercise the encoding: U+65E5 is the bytes E5 65 in UTF-16LE but takes
  // three bytes in UTF-8.
  profile.videoDevice = u"Cam\u00e9ra HD \u65e5\u672c";
  profile.videoWidth = u"640";
  profile.videoHeight = u"480";
  profile.videoFrameRate = u"29.97";
  profile.videoFormat = 1;
  // Two rates, and two sizes below, so that repeated elements and their order are covered.
  profile.videoDataRates = {u"200", u"500"};
  profile.outputSizes = {{u"320", u"240"}, {u"640", u"480"}};
  profile.videoCrossbarInput = u"1";
  profile.autoAdjustEnabled = true;
  profile.maxBufferSize = u"5";
  // This flag and systemTimecode are on in a new profile, so off is the value that tells a filled
  // profile from a fresh one.
  profile.dropFramesEnabled = false;
  profile.degradeQualityEnabled = true;
  profile.minVideoBitrate = u"100";
  profile.preservePfq = true;
  // These setters take table indexes, not quantities: 9 selects "10 Seconds".
  profile.vp6Advanced.SetKeyframeFrequency(9);
  profile.vp6Advanced.SetQuality(0);
  profile.vp6Advanced.SetNoiseReduction(1);
  profile.vp6Advanced.SetDatarateWindow(4);
  profile.vp6Advanced.SetCpuUsage(2);
  profile.timecodeEnabled = true;
  profile.systemTimecode = false;
  profile.deviceTimecodeEnabled = true;
  profile.burnTimecode = true;
  profile.vitcLine = u"14";
  profile.timecodeFrameRate = u"15";
  // Row 2 is "Top" and column 1 is "Center".
  profile.timecodePosition.row = 2;
  profile.timecodePosition.column = 1;
  profile.cropEnabled = true;
  profile.cropLeft = u"8";
  profile.cropTop = u"4";
  profile.cropRight = u"6";
  profile.cropBottom = u"2";
  profile.deinterlace = true;
  profile.preserveAspect = true;
  profile.audioEnabled = true;
  profile.audioDevice = u"Micro (USB) \u00e4\u00f6\u00fc";
  profile.audioFormat = 3;
  profile.audioDataRate = u"96";
  profile.audioSampleRate = u"44100";
  profile.audioChannels = 2;
  profile.inputVolume = u"75";
  profile.audioCrossbarInput = u"0";
  profile.restartIntervalSet = true;
  profile.restartDays = u"1";
  profile.restartHours = u"2";
  profile.restartMinutes = u"30";
  profile.reconnectIntervalSet = true;
  profile.reconnectAttempts = u"5";
  profile.reconnectInterval = u"10";
  profile.rtmpEnabled = true;
  profile.rtmpUrl = u"rtmp://primary.example/live";
  profile.rtmpBackupUrl = u"rtmp://backup.example/live";
  profile.rtmpStream = u"cam_%i?key=a&b";
  profile.fileEnabled = true;
  profile.limitBySizeEnabled = true;
  profile.limitSize = u"100";
  profile.limitByDurationEnabled = true;
  profile.limitHours = u"2";
  profile.limitMinutes = u"45";
  profile.filePath = u"/home/user/Videos/out_%i.flv";
  // The key "author" appears twice on purpose: entries form an ordered list, and a repeated key
  // must not replace the earlier one.
  profile.metadataEntries = {{u"author", u"Zo\u00eb & <co>"}, {u"copyright", u"\u00a9 2026"}, {u"author", u"again"}};
  profile.inputPreviewSet = true;
  profile.outputPreviewSet = true;
  profile.audioPreviewSet = true;
  profile.inputZoom = u"100";
  profile.outputZoom = u"50";
  profile.logSet = true;
  // The writer turns any non-zero level into 100, so this value comes through a save unchanged.
  profile.logLevel = u"100";
  profile.logDirectory = u"/var/log/lumivex";
}

// Gives one name=value line per entry, so comparing two dumps compares two profiles and a mismatch
// names the field. A new field has to be added here, or tests comparing dumps will not notice it.
// The path is left out, which lets profiles with different paths compare equal.
std::string Dump(const EncodingProfile& p) {
  std::ostringstream out;
  auto text = [&](const char* name, const std::u16string& value) { out << name << '=' << Utf16ToUtf8(value) << '\n'; };
  // Taking a double lets one helper print flags, codes and levels: true prints as 1, and the
  // stream's default six digits show the float 3.1 as 3.1.
  auto number = [&](const char* name, double value) { out << name << '=' << value << '\n'; };
  text("rootElementName", p.rootElementName);
  text("presetName", p.presetName);
  text("presetDescription", p.presetDescription);
  number("videoEnabled", p.videoEnabled);
  text("videoDevice", p.videoDevice);
  text("videoWidth", p.videoWidth);
  text("videoHeight", p.videoHeight);
  text("videoFrameRate", p.videoFrameRate);
  number("videoFormat", p.videoFormat);
  // An empty list adds no line, so a difference in length or order changes the dump.
  for (const auto& rate : p.videoDataRates) text("videoDataRates", rate);
  for (const auto& size : p.outputSizes) text("outputSizes", size.width + u"|" + size.height);
  text("videoCrossbarInput", p.videoCrossbarInput);
  number("autoAdjustEnabled", p.autoAdjustEnabled);
  text("maxBufferSize", p.maxBufferSize);
  number("dropFramesEnabled", p.dropFramesEnabled);
  number("degradeQualityEnabled", p.degradeQualityEnabled);
  text("minVideoBitrate", p.minVideoBitrate);
  number("preservePfq", p.preservePfq);
  number("vp6.keyframe", p.vp6Advanced.GetKeyframeFrequency());
  number("vp6.quality", p.vp6Advanced.GetQuality());
  number("vp6.noise", p.vp6Advanced.GetNoiseReduction());
  number("vp6.window", p.vp6Advanced.GetDatarateWindow());
  number("vp6.cpu", p.vp6Advanced.GetCpuUsage());
  number("h264.level", p.h264Advanced.GetLevel());
  number("h264.profile", p.h264Advanced.GetProfile());
  number("h264.keyframe", p.h264Advanced.GetKeyframeFrequency());
  number("timecodeEnabled", p.timecodeEnabled);
  number("systemTimecode", p.systemTimecode);
  number("deviceTimecodeEnabled", p.deviceTimecodeEnabled);
  number("burnTimecode", p.burnTimecode);
  text("vitcLine", p.vitcLine);
  text("timecodeFrameRate", p.timecodeFrameRate);
  number("timecode.row", p.timecodePosition.row);
  number("timecode.column", p.timecodePosition.column);
  number("cropEnabled", p.cropEnabled);
  // The separator keeps neighbouring values apart; without it "1" and "23" would look the same as
  // "12" and "3".
  text("crop", p.cropLeft + u"|" + p.cropTop + u"|" + p.cropRight + u"|" + p.cropBottom);
  number("deinterlace", p.deinterlace);
  number("preserveAspect", p.preserveAspect);
  number("audioEnabled", p.audioEnabled);
  text("audioDevice", p.audioDevice);
  number("audioFormat", p.audioFormat);
  text("audioDataRate", p.audioDataRate);
  text("audioSampleRate", p.audioSampleRate);
  number("audioChannels", p.audioChannels);
  text("inputVolume", p.inputVolume);
  text("audioCrossbarInput", p.audioCrossbarInput);
  number("restartIntervalSet", p.restartIntervalSet);
  text("restart", p.restartDays + u"|" + p.restartHours + u"|" + p.restartMinutes);
  number("reconnectIntervalSet", p.reconnectIntervalSet);
  text("reconnect", p.reconnectAttempts + u"|" + p.reconnectInterval);
  number("rtmpEnabled", p.rtmpEnabled);
  text("rtmp", p.rtmpUrl + u"|" + p.rtmpBackupUrl + u"|" + p.rtmpStream);
  number("fileEnabled", p.fileEnabled);
  number("limitBySizeEnabled", p.limitBySizeEnabled);
  text("limitSize", p.limitSize);
  number("limitByDurationEnabled", p.limitByDurationEnabled);
  text("limitDuration", p.limitHours + u"|" + p.limitMinutes);
  text("filePath", p.filePath);
  number("metadataPageShown", p.metadataPageShown);
  for (const auto& entry : p.metadataEntries) text("metadata", entry.key + u"|" + entry.value);
  number("inputPreviewSet", p.inputPreviewSet);
  number("outputPreviewSet", p.outputPreviewSet);
  number("audioPreviewSet", p.audioPreviewSet);
  text("zoom", p.inputZoom + u"|" + p.outputZoom);
  number("logSet", p.logSet);
  text("logLevel", p.logLevel);
  text("logDirectory", p.logDirectory);
  return out.str();
}

namespace {

// Shifting and masking put the low byte first whatever the host's byte order, so U+00E9 becomes E9
// 00. No byte order mark is added, and a surrogate pair goes out as its two units in turn.
std::string LittleEndian(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  return bytes;
}

}  // namespace

// Line ends are not converted, so expected text has to spell out CR LF itself.
std::string Utf16LeBytes(const std::string& utf8) { return LittleEndian(Utf8ToUtf16(utf8)); }

std::string XmlBytes(const EncodingProfile& profile) {
  // Writing to memory needs no path, so a profile without one can still be checked.
  std::basic_ostringstream<char16_t> out;
  profile.WriteXml(out);
  return LittleEndian(out.str());
}

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string and raises no error. Binary mode keeps
  // CR LF and zero bytes as they are.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Existing content is truncated. The temporary stream is destroyed at the end of the statement,
  // so the bytes are flushed and the file closed before the caller goes on to change its mode or
  // save over it.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace profiletest
