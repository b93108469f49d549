#pragma once
// What the OS-launch starter reads of a registered session: its profile path and the unique
// identifier that profile gives now.
#include <cstdio>
#include <string>

// The argument after the first "/p" (any case) from the second argument on; the default profile
// when there is none or it is empty.
std::u16string GetProfilePathFromCommandLine(const std::u16string& commandLine);

// From an open profile file: the server URL, "+" and the first stream name when it publishes over
// RTMP; otherwise the archive path resolved against the videos folder. False when the file does
// not parse, has another root, or gives no identifier.
bool ReadProfileUid(std::FILE* file, std::u16string& identifier);

// %V, %F, %A, %S, %B and %I, each only under its condition (%I is "1").
std::u16string ExpandStreamNameTokens(const std::u16string& text, bool videoPresent, const std::u16string& videoRate,
                                      const std::u16string& outputSize, bool audioPresent,
                                      const std::u16string& audioRate, const std::u16string& sampleRate);
