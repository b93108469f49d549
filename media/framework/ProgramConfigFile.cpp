/*
 * Looks up individual settings in the program's XML configuration file. Each reader makes its own
 * XmlDocument, lets FindSection load the file and locate an element below the root, and then reads
 * that element's children. The node found lies inside the document, which therefore has to outlive
 * it. Nothing is cached, so a changed file takes effect at the next call.
 */
#include "media/framework/ProgramConfigFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "media/framework/ConfigFilePath.h"
#include "media/framework/StringFormat.h"
#include "media/framework/TextFunctions.h"
#include "media/framework/XmlDocument.h"
#include "platform/win32/WideString.h"

using ryxcommon::XmlDocument;
using ryxcommon::XmlNode;

namespace {

// The file's document, or false when it cannot be opened, does not parse or has another root.
bool LoadConfig(XmlDocument& document) {
  std::u16string path;
  GetConfigFilePath(path);
  std::FILE* file = path.empty() ? nullptr : std::fopen(Utf16ToUtf8(path).c_str(), "rb");
  if (!file) return false;
  document.Load(file);
  // The file is closed before the result is judged, so a document that fails to parse leaves no
  // open handle.
  std::fclose(file);
  return !document.HasError() && document.GetName() == u"lumivex_config";
}

// The element below the root, or null.
const XmlNode* FindSection(XmlDocument& document, const char16_t* name) {
  return LoadConfig(document) ? document.FindChild(name) : nullptr;
}

int IntegerText(const XmlNode& node, const char16_t* name) {
  return ryxcommon::WideToInt(node.GetChildText(name).c_str());
}

// The comparison is case-sensitive: "True" counts as off.
bool IsOn(const XmlNode& node) { return node.GetChildText(u"enable") == u"true"; }

}  // namespace

bool ReadFillerDuration(double& seconds) {
  XmlDocument document;
  const XmlNode* filler = FindSection(document, u"filler");
  if (!filler) return false;
  const double milliseconds = std::strtod(Utf16ToUtf8(filler->GetChildText(u"duration")).c_str(), nullptr);
  // The negated test also refuses NaN, which strtod can return, besides 0 for text that is no
  // number. A duration of 2500 gives 2.5 seconds.
  if (!(milliseconds > 0)) return false;
  seconds = milliseconds / 1000;
  return true;
}

bool ReadMaxStreamsSetting(unsigned& count) {
  XmlDocument document;
  const XmlNode* mbr = FindSection(document, u"mbrconfig");
  if (!mbr) return false;
  const int value = IntegerText(*mbr, u"maxstreams");
  // The sign is tested before the conversion, so a negative number cannot turn into a huge
  // unsigned count.
  count = value > 0 ? unsigned(value) : 3;
  return true;
}

bool ReadStreamSyncSettings(bool& enabled, bool& hasReference, int& month, int& year) {
  XmlDocument document;
  const XmlNode* mbr = FindSection(document, u"mbrconfig");
  if (!mbr) return false;
  const XmlNode* sync = mbr->FindChild(u"streamsynchronization");
  if (!sync || !IsOn(*sync)) {
    // Being switched off is a successful read: the result is true, and hasReference, month and
    // year are left untouched.
    enabled = false;
    return true;
  }
  enabled = true;
  const XmlNode* reference = sync->FindChild(u"referencetime");
  hasReference = reference != nullptr;
  if (reference) {
    month = IntegerText(*reference, u"month");
    year = IntegerText(*reference, u"year");
  }
  return true;
}

bool ReadRtmpBufferSettings(bool& enabled, int& maxSize, int& maxLength) {
  // Cleared before the file is opened, so the feature reads as off on failure too, whereas
  // ReadStreamSyncSettings then leaves its flag alone.
  enabled = false;
  XmlDocument document;
  const XmlNode* rtmp = FindSection(document, u"rtmpconfig");
  if (!rtmp) return false;
  const XmlNode* control = rtmp->FindChild(u"rtmpbuffercontrol");
  if (control && IsOn(*control)) {
    enabled = true;
    // Each limit is read only when its element exists, which keeps the caller's default for one
    // that is absent.
    if (control->FindChild(u"maxrtmpbuffersize")) maxSize = IntegerText(*control, u"maxrtmpbuffersize");
    if (control->FindChild(u"maxrtmpbufferlength")) maxLength = IntegerText(*control, u"maxrtmpbufferlength");
  }
  return true;
}

void LoadAllowedStreamPrefixes(std::vector<std::u16string>& prefixes) {
  // The assignment discards what the caller's list held, and these three remain even when the file
  // cannot be read.
  prefixes = {u"flv", u"mp4", u"raw"};
  XmlDocument document;
  const XmlNode* allowed = FindSection(document, u"allowedprefixes");
  if (!allowed) return;
  for (const auto& child : allowed->Children()) {
    if (!StringEqualsNoCase(child->GetName(), u"prefix")) continue;
    std::u16string prefix = child->GetText();
    // Lower-casing has to come before the search, so that "FLV" is recognised as the "flv" already
    // listed.
    ToLowerInPlace(prefix);
    if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) prefixes.push_back(prefix);
  }
}

bool ReadSupportAddress(std::u16string& address) {
  XmlDocument document;
  const XmlNode* crash = FindSection(document, u"crashreport");
  if (!crash || crash->GetChildText(u"supportaddress").empty()) return false;
  address = crash->GetChildText(u"supportaddress");
  return true;
}
