#pragma once
// Test helpers for the profile file: a record with every field set, a dump of every field for
// comparisons, and the bytes of files.
#include <string>

#include "profile/EncodingProfile.h"

namespace profiletest {

// Every field set, with markup characters and non-ASCII text among them.
void FillEveryField(EncodingProfile& profile);
// One line per field, "name=value", in the record's order (the path left out).
std::string Dump(const EncodingProfile& profile);
// What WriteXml writes, as UTF-16LE bytes.
std::string XmlBytes(const EncodingProfile& profile);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// UTF-8 text as UTF-16LE bytes.
std::string Utf16LeBytes(const std::string& utf8);

}  // namespace profiletest
