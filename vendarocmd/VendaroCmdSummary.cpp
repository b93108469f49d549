// The settings summary logged at the start of every session.
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideFormat.h"
#include "profile/ProfileCodes.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

std::u16string Line(const std::u16string& label, const std::u16string& value) { return label + value + u"\r\n"; }

const char16_t* Switch(bool on) { return on ? u"Enabled" : u"Disabled"; }

std::u16string AudioFormatText(const ConsoleSettings& s) {
  const char16_t* names[] = {u"Mp3", u"Nellymoser", u"AAC", u"HE-AAC"};
  // Formats count from 1 while the names count from 0, so 3 gives "AAC". A value outside 1 to 4
  // gives an empty text, and the summary then shows the label alone.
  if (s.audioFormat < 1 || s.audioFormat > 4) return {};
  const char16_t* channels = s.channels == 1 ? u"Mono" : u"Stereo";
  // For this format alone, a channel value other than 1 or 2 is shown as parametric; the other
  // formats show "Stereo" for anything but 1.
  if (s.audioFormat == kAudioFormatHeAac && s.channels != 1 && s.channels != 2) channels = u"Parametric Stereo";
  return FormatUtf16(u"%s %6s", names[s.audioFormat - 1], channels);
}

// The first line of a list gets the first label (singular for one entry), the others the blank one.
std::u16string ListLines(const std::vector<std::u16string>& values, const std::u16string& single,
                         const std::u16string& several) {
  // An empty list gives no text, not even the label.
  std::u16string text;
  for (std::size_t i = 0; i < values.size(); ++i)
    text += Line(i > 0 ? u"\t            : " : values.size() == 1 ? single : several, values[i]);
  return text;
}

}  // namespace

// Works from m_settings alone and adds a section for each part that is switched on. The text is
// gathered first and goes to Log in one call; with everything off that text is empty.
void CVendaroCmd::PrintSettings() {
  const ConsoleSettings& s = m_settings;
  std::u16string text;
  if (s.videoEnabled) {
    text += u"\nVideo Settings :-\r\n";
    text += Line(u"\tDevice      : ", s.videoDevice);
    text += Line(u"\tFormat      : ", s.videoFormat == kVideoFormatH264 ? u"H.264" : u"VP6");
    text += Line(u"\tInput Size  : ", FormatUtf16(u"%dx%d", s.width, s.height));
    std::u16string sizes;
    std::u16string bitrates;
    // Sizes and bit rates are gathered in the same pass, so the two lines list the streams in the
    // same order. Each item keeps its separator: streams of 1280x720 and 640x360 give "1280x720;
    // 640x360; ".
    for (const ConsoleStreamSetting& stream : s.outputStreams) {
      sizes += FormatUtf16(u"%dx%d; ", stream.width, stream.height);
      bitrates += FormatUtf16(u"%d Kbps; ", stream.bitrate);
    }
    text += Line(u"\tOutput Size : ", sizes);
    text += Line(u"\tBit rate    : ", bitrates);
    text += Line(u"\tFrame Rate  : ", FormatUtf16(u"%.2f fps", s.frameRate));
    // The crop value carries its own line break and indent, so top and bottom stand on the first
    // line and left and right below them under a single label.
    text += Line(u"\tCrop        : ", s.cropEnabled ? FormatUtf16(u"%s %4d %s%4d\r\n \t\t      %s%4d %s%5d", u"Top",
                                                                  s.cropTop, u"Bottom", s.cropBottom, u"Left",
                                                                  s.cropLeft, u"Right", s.cropRight)
                                                    : u"Disabled");
    // Both settings must be on for the timecode to count as enabled; the burn-in state is
    // mentioned only then.
    text += Line(u"\tTimecode    : ", s.timecodeEnabled && s.deviceTimecode
                                          ? std::u16string(u"Enabled  Burn Timecode ") + Switch(s.burnInTimecode)
                                          : u"Disabled");
    text += Line(u"\tDeinterlace : ", Switch(s.deinterlace));
  }
  if (s.audioEnabled) {
    text += u"\r\nAudio Settings :-\r\n";
    text += Line(u"\tDevice      : ", s.audioDevice);
    text += Line(u"\tFormat      : ", AudioFormatText(s));
    text += Line(u"\tSample Rate : ", FormatUtf16(u"%d Hz", s.sampleRate));
    text += Line(u"\tBit rate    : ", FormatUtf16(u"%d Kbps", s.audioBitrate));
    text += Line(u"\tVolume      : ", FormatUtf16(u"%d %%", s.inputVolume));
  }
  if (s.publishingEnabled) {
    text += u"\r\nStream to Orbanth :-\r\n";
    text += Line(u"\tOBQ URL     : ", s.primaryUrl);
    text += Line(u"\tBackup URL  : ", s.backupUrl);
    std::vector<std::u16string> split;
    // The name is either a list with one entry per stream or a single pattern whose tags are
    // expanded with the stream's index from 0. If the split gives "a" and "b" for three streams,
    // the third name is shown empty.
    const bool listed = SplitString(s.streamName, u";", split);
    // Without video there is one output, so the count is 1 and names[0] exists for the audio-only
    // line below.
    const std::size_t count = s.videoEnabled ? s.outputStreams.size() : 1;
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < count; ++i)
      names.push_back(listed ? (i < split.size() ? split[i] : u"") : ExpandNameTags(s.streamName, int(i)));
    if (s.videoEnabled)
      text += ListLines(names, u"\tStream Name : ", u"\tStream Names: ");
    else
      text += Line(u"\tStream Name: ", names[0]);
  }
  if (s.fileEnabled) {
    text += u"\r\nSave to File :-\r\n";
    const std::size_t count = s.videoEnabled ? s.outputStreams.size() : 1;
    std::vector<std::u16string> paths;
    // A single path setting serves all streams; the index passed in is what lets the tags tell the
    // files apart.
    for (std::size_t i = 0; i < count; ++i) paths.push_back(ExpandNameTags(s.outputPath, int(i)));
    text += ListLines(paths, u"\tOutput file : ", u"\tOutput files: ");
  }
  Log(text);
}
