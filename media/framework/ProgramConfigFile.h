#pragma once
// Readers of the program configuration file (GetConfigFilePath, root "lumivex_config"). Each one
// opens, reads and closes the file itself; "not found" (false) when the file, its root or the
// element is missing or the file does not parse, and the caller keeps its defaults.
#include <string>
#include <vector>

// filler/duration in milliseconds, handed on in seconds; not above 0: false, out untouched.
bool ReadFillerDuration(double& seconds);

// mbrconfig/maxstreams; a count that is not above 0 gives 3.
bool ReadMaxStreamsSetting(unsigned& count);

// mbrconfig/streamsynchronization: enable exactly "true", and referencetime's month and year.
// Outputs that the file does not reach keep the caller's values.
bool ReadStreamSyncSettings(bool& enabled, bool& hasReference, int& month, int& year);

// rtmpconfig/rtmpbuffercontrol: enable exactly "true", maxrtmpbuffersize, maxrtmpbufferlength.
bool ReadRtmpBufferSettings(bool& enabled, int& maxSize, int& maxLength);

// "flv", "mp4", "raw" and then every allowedprefixes/prefix (element name ignoring case), lower-cased,
// each once.
void LoadAllowedStreamPrefixes(std::vector<std::u16string>& prefixes);

// crashreport/supportaddress: the address the crash report names; false when empty or missing.
bool ReadSupportAddress(std::u16string& address);
