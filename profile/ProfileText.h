#pragma once
// Text forms that the profile file, the presets file and their readers share.
#include <string>
#include <vector>

#include "profile/EncodingProfile.h"

// "true" or "false"; reading, only "true" ignoring case is true.
std::u16string BoolText(bool flag);
bool ParseBoolText(const std::u16string& text);

// Channels: "1", "2", "PS" for codes 1 to 3 (empty otherwise); exactly these texts read back.
std::u16string ChannelsText(int channels);
int ParseChannelsText(const std::u16string& text);
// Audio formats "MP3", "NellyMoser", "AAC", "HE-AAC" for codes 1 to 4 (empty otherwise), read
// ignoring case; video formats "VP6" for code 1 and "H.264" for any other.
std::u16string AudioFormatText(int format);
int ParseAudioFormatText(const std::u16string& text);
std::u16string VideoFormatText(int format);
int ParseVideoFormatText(const std::u16string& text);

// The tokens of a ";" list: leading and repeated separators are skipped, so none is empty.
std::vector<std::u16string> SplitSemicolonList(const std::u16string& text);
// A "width x height" token cut at its first lower-case "x"; without one all of it is the width.
OutputSize SplitOutputSize(const std::u16string& token);

// Removes every trailing copy of c; TrimChar removes the leading copies too.
void TrimCharRight(std::u16string& text, char16_t c);
void TrimChar(std::u16string& text, char16_t c);
