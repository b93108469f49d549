// Writing the record as the profile file: the tree in the writer's order, then the bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/framework/StringFormat.h"
#include "media/framework/Utf16FileStream.h"
#include "media/framework/XmlDocument.h"
#include "platform/win32/WideString.h"
#include "profile/AdvancedSettingsXml.h"
#include "profile/EncodingProfile.h"
#include "profile/ProfileCodes.h"
#include "profile/ProfileText.h"

using ryxcommon::XmlDocument;
using ryxcommon::XmlNode;

namespace fs = std::filesystem;

namespace {

// Returns the new child so that it can serve as the next parent, as in Add(Add(root, u"process"),
// u"video"). Containers use the default empty text. The tree keeps the nodes, and nothing here
// deletes them.
XmlNode* Add(XmlNode* parent, const char16_t* name, const std::u16string& text = std::u16string()) {
  return parent->AddChild(name, text);
}

// The mode a file made by fopen would get: 0666 less the process's umask (read without changing it).
mode_t NewFileMode() {
  // This mask stands when the status file cannot be read or has no such line, which gives mode
  // 0644.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) mask = mode_t(std::stoul(line.substr(6), nullptr, 8));
  return 0666 & ~mask;
}

}  // namespace

// Builds the tree in memory and writes it in one go at the end. The order of the Add calls is the
// order of the elements in the file. Element names and the rule that presence means "on" must
// match ReadDocument, or a saved setting is lost on the next load.
HRESULT EncodingProfile::WriteXml(ryxcommon::XmlOutputStream& stream) const {
  XmlDocument document;
  document = XmlNode(u"lumivex_profile");
  XmlNode* root = &document;

  XmlNode* preset = Add(root, u"preset");
  Add(preset, u"name", presetName);
  Add(preset, u"description", presetDescription);

  XmlNode* capture = Add(root, u"capture");
  if (videoEnabled) {
    XmlNode* video = Add(capture, u"video");
    Add(video, u"device", videoDevice);
    Add(video, u"crossbar_input", videoCrossbarInput);
    Add(video, u"frame_rate", videoFrameRate);
    XmlNode* size = Add(video, u"size");
    Add(size, u"width", videoWidth);
    Add(size, u"height", videoHeight);
  }
  if (audioEnabled) {
    XmlNode* audio = Add(capture, u"audio");
    Add(audio, u"device", audioDevice);
    Add(audio, u"crossbar_input", audioCrossbarInput);
    Add(audio, u"sample_rate", audioSampleRate);
    // A channel code without a text leaves the element out instead of writing an empty one; the
    // audio format below is treated alike.
    if (const std::u16string channels = ChannelsText(audioChannels); !channels.empty())
      Add(audio, u"channels", channels);
    Add(audio, u"input_volume", inputVolume);
  }
  if (timecodeEnabled) {
    XmlNode* timecode = Add(capture, u"timecode");
    Add(timecode, u"frame_rate", timecodeFrameRate);
    Add(timecode, u"systemtimecode", BoolText(systemTimecode));
    XmlNode* device = Add(timecode, u"devicetimecode");
    Add(device, u"enable", BoolText(deviceTimecodeEnabled));
    Add(device, u"vertical_line_no", vitcLine);
    Add(device, u"burn", BoolText(burnTimecode));
    std::u16string row, column;
    timecodePosition.RowText(row);
    timecodePosition.ColumnText(column);
    Add(device, u"row", row);
    Add(device, u"column", column);
  }

  // The process element is written when at least one of its three settings is on. The reader takes
  // the mere presence of preserve_aspect and deinterlace as true, so they must not be written when
  // off.
  if (cropEnabled || preserveAspect || deinterlace) {
    XmlNode* video = Add(Add(root, u"process"), u"video");
    if (cropEnabled) {
      XmlNode* crop = Add(video, u"crop");
      Add(crop, u"left", cropLeft);
      Add(crop, u"top", cropTop);
      Add(crop, u"right", cropRight);
      Add(crop, u"bottom", cropBottom);
    }
    if (preserveAspect) Add(video, u"preserve_aspect");
    if (deinterlace) Add(video, u"deinterlace");
  }

  XmlNode* encode = Add(root, u"encode");
  if (videoEnabled) {
    XmlNode* video = Add(encode, u"video");
    Add(video, u"format", VideoFormatText(videoFormat));
    std::u16string rates, sizes;
    // Every item ends in a semicolon, the last one too: rates 350 and 700 become "350;700;", and
    // their sizes "640x480;320x240;". The order must stay that of the vectors, since rate and size
    // are matched by position.
    for (const std::u16string& rate : videoDataRates) rates += rate + u";";
    for (const OutputSize& size : outputSizes) sizes += size.width + u"x" + size.height + u";";
    Add(video, u"datarate", rates);
    Add(video, u"outputsize", sizes);
    // The names that go with the format text: an unknown format is written as H.264, and is read
    // back with H.264 names.
    XmlNode* advanced = Add(video, u"advanced");
    if (videoFormat != kVideoFormatVP6)
      WriteH264Advanced(*advanced, h264Advanced);
    else
      WriteVp6Advanced(*advanced, vp6Advanced);
    XmlNode* adjust = Add(video, u"autoadjust");
    Add(adjust, u"enable", BoolText(autoAdjustEnabled));
    Add(adjust, u"maxbuffersize", maxBufferSize);
    Add(Add(adjust, u"dropframes"), u"enable", BoolText(dropFramesEnabled));
    XmlNode* degrade = Add(adjust, u"degradequality");
    Add(degrade, u"enable", BoolText(degradeQualityEnabled));
    Add(degrade, u"minvideobitrate", minVideoBitrate);
    Add(degrade, u"preservepfq", BoolText(preservePfq));
  }
  if (audioEnabled) {
    XmlNode* audio = Add(encode, u"audio");
    if (const std::u16string format = AudioFormatText(audioFormat); !format.empty()) Add(audio, u"format", format);
    Add(audio, u"datarate", audioDataRate);
  }

  XmlNode* restart = Add(root, u"restartinterval");
  // The elements are always written, but the texts are blanked when the flag is off, so leftover
  // values in the record do not reach the file.
  Add(restart, u"days", restartIntervalSet ? restartDays : u"");
  Add(restart, u"hours", restartIntervalSet ? restartHours : u"");
  Add(restart, u"minutes", restartIntervalSet ? restartMinutes : u"");
  XmlNode* reconnect = Add(root, u"reconnectinterval");
  Add(reconnect, u"attempts", reconnectIntervalSet ? reconnectAttempts : u"");
  Add(reconnect, u"interval", reconnectIntervalSet ? reconnectInterval : u"");

  XmlNode* output = Add(root, u"output");
  if (rtmpEnabled) {
    XmlNode* rtmp = Add(output, u"rtmp");
    Add(rtmp, u"url", rtmpUrl);
    Add(rtmp, u"backup_url", rtmpBackupUrl);
    Add(rtmp, u"stream", rtmpStream);
  }
  if (fileEnabled) {
    XmlNode* file = Add(output, u"file");
    XmlNode* bySize = Add(file, u"limitbysize");
    Add(bySize, u"enable", BoolText(limitBySizeEnabled));
    // The limit values are written even when the limit is off, so they are still there after the
    // next load.
    Add(bySize, u"size", limitSize);
    XmlNode* byDuration = Add(file, u"limitbyduration");
    Add(byDuration, u"enable", BoolText(limitByDurationEnabled));
    Add(byDuration, u"hours", limitHours);
    Add(byDuration, u"minutes", limitMinutes);
    Add(file, u"path", filePath);
  }

  XmlNode* metadata = Add(root, u"metadata");
  for (const MetadataEntry& entry : metadataEntries) {
    XmlNode* node = Add(metadata, u"entry");
    Add(node, u"key", entry.key);
    Add(node, u"value", entry.value);
  }

  // Each element below switches its preview on when read back, so it is written just for the flags
  // that are set, and the parents just when they have a child.
  if (inputPreviewSet || outputPreviewSet || audioPreviewSet) {
    XmlNode* preview = Add(root, u"preview");
    if (inputPreviewSet || outputPreviewSet) {
      XmlNode* video = Add(preview, u"video");
      if (inputPreviewSet) Add(Add(video, u"input"), u"zoom", inputZoom);
      if (outputPreviewSet) Add(Add(video, u"output"), u"zoom", outputZoom);
    }
    if (audioPreviewSet) Add(preview, u"audio");
  }

  if (logSet) {
    XmlNode* log = Add(root, u"log");
    // Only whether the level is 0 matters; any other whole number means logging to file.
    Add(log, u"level", ryxcommon::WideToInt(logLevel.c_str()) != 0 ? u"100" : u"0");
    if (!logDirectory.empty()) Add(log, u"directory", logDirectory);
  }

  // The result is S_OK even if the stream has failed; a caller has to test the stream itself, as
  // SaveToFile does.
  XmlDocument::Write(stream, document);
  return S_OK;
}

// A complete new file replaces the old one in one step: a full disk or a failed write leaves the
// previous profile as it was.
HRESULT EncodingProfile::SaveToFile() const {
  if (profilePath.empty()) return E_FAIL;
  fs::path target = fs::path(Utf16ToUtf8(profilePath));
  // A link is kept: the file it names is the one replaced.
  struct stat old {};
  // lstat looks at the link, not at what it points to. Renaming over the link would replace it
  // with a plain file, so the path is resolved first; a link whose target does not exist fails
  // here.
  if (::lstat(target.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
    std::error_code ec;
    target = fs::canonical(target, ec);
    if (ec) return E_FAIL;
  }
  // stat fills old again, now for the resolved target. An existing file passes on its permission
  // bits, so 0100640 & 07777 keeps 0640; a new file takes the umask-based mode.
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();

  // The temporary file sits beside the target because rename replaces a file in one step only
  // within one file system.
  std::string temporary = target.string() + ".XXXXXX";
  // mkstemp puts the real name into the string in place, and the later unlink and rename depend on
  // that. It creates the file with mode 0600, hence the fchmod below.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return E_FAIL;
  std::FILE* file = fdopen(fd, "wb");
  // Without a FILE the descriptor still has to be closed by hand; from here on fclose does that.
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return E_FAIL;
  }
  bool written;
  {
    // The block ends the stream's life before the FILE it writes to is closed.
    ryxcommon::Utf16FileStream stream(file);
    WriteXml(stream);
    stream.flush();
    written = bool(stream);
  }
  // The order matters: fflush hands the buffered bytes to the kernel, and fsync then puts them on
  // disk before the rename, so a crash does not leave the profile's name on unwritten data. A
  // failed step skips the rest.
  written = written && std::fflush(file) == 0 && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // fclose stands first so that it runs even after a failed write; the other way round, the short
  // circuit would leave the file open.
  written = std::fclose(file) == 0 && written;
  // Up to this rename the old profile is untouched, and on failure just the temporary file is
  // removed.
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return E_FAIL;
  }
  return S_OK;
}
