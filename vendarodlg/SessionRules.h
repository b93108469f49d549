#pragma once
// The rules of a session's start that the window and the console share: the names of the
// published streams, the archive paths, the DVR request and its "mp4:" warning, and the session
// header of the log file. Each program shows the refusals in its own way.
#include <functional>
#include <string>
#include <vector>

#include "media/framework/CaptureSettings.h"

class EncodingProfile;
class SessionLogFile;
namespace VDCore {
class ICoreSettings;
}

inline constexpr char16_t kInvalidStreamNameTitle[] = u"Invalid OBQ Stream name";
inline constexpr char16_t kMp4PrefixWarning[] =
    u"Warning : Please prefix 'mp4:' to the stream name to record H264/AAC/HE-AAC encoded data at OBQ using DVR "
    u"feature.";

// The text without white space at either end.
std::u16string TrimWhiteSpace(const std::u16string& text);

// The refusal of a stream name with a refused character or prefix, naming the allowed prefixes.
std::u16string StreamPrefixMessage(const std::vector<std::u16string>& prefixes);

// The names of the published streams from the stream text (already without its trailing
// blanks): a list split at ";" or, without one, the text expanded by expand(i) for each stream
// (at least one with video, exactly one without). Returns the refusal's text (title
// kInvalidStreamNameTitle), empty when the names are taken; names holds what was built so far.
// dropped gets the line to log when a list named more streams than there are.
std::u16string BuildStreamNames(const std::u16string& text, bool videoEnabled, std::size_t streams,
                                const std::vector<std::u16string>& prefixes,
                                const std::function<std::u16string(int)>& expand, std::vector<std::u16string>& names,
                                std::u16string& dropped);

// The full path of name taken relative to folder.
bool ResolveOutputPath(const std::u16string& folder, const std::u16string& name, std::u16string& path);

enum class ArchivePathFault {
  kNone,
  kTooLong,  // not resolved, no file name, or over 255 characters (with the date stamp's room when limited)
  kInvalid,  // refused characters, or a folder that does not exist
};
// What is wrong with a resolved archive path; a limited recording adds a date and time stamp of
// up to 16 characters to the name.
ArchivePathFault CheckArchivePath(bool resolved, const std::u16string& path, bool limited);
// True when two entries are the same text.
bool HasEqualEntries(const std::vector<std::u16string>& entries);

// A DVR request that starts (record) or stops recording now, with no times, offsets or length.
DVRSettings MakeDvrCommand(bool record, bool append);
// True when a name lacks the "mp4:" prefix that DVR recording of H.264 and AAC data needs.
bool LacksMp4Prefix(const std::vector<std::u16string>& names, bool ignoreCase);

// The groups of the settings record that both programs fill the same way.
void FillAutoAdjustGroup(AutoAdjustSettings& group, int maxBuffer, bool dropFrames, bool degradeQuality,
                         int minVideoBitrate, bool preserveQuality);
// The primary and the backup server when their URLs are given, each with its own text.
void FillServerGroup(CaptureSettings& settings, const std::u16string& primary, const std::u16string& primaryText,
                     const std::u16string& backup, const std::u16string& backupText,
                     const std::vector<std::u16string>& names);
void FillReconnectGroup(CaptureSettings& settings, LONG attempts, LONG interval);
void FillDvrStartGroup(CaptureSettings& settings);
void FillArchiveGroup(SaveFileSettings& group, bool limitBySize, int sizeMb, bool limitByDuration, int seconds,
                      const std::vector<std::u16string>& files);
// The audio filler, the stream synchronisation and the RTMP buffer control of the program's
// configuration file; absent or 0 without it.
void FillConfigFileGroups(MuxBufferOptions& options);

// The header of a session in the log file: rules of 58 "=", the profile as XML and the engine's
// filter graph dumped without and then with its media types. Nothing while the file is closed.
void WriteSessionHeader(SessionLogFile& file, const EncodingProfile& profile, VDCore::ICoreSettings* core);
