/*
 * Derives from a registered command line the profile it uses, and from that profile the identifier
 * its session would have now. The starter calls the two in that order and compares the result with
 * the registered key. ReadProfileUid gathers the encoder settings first, because the stream name
 * or archive path may contain tokens that stand for them. An RTMP output then decides alone; the
 * archive path counts when there is none.
 */
#include "lvqlauncher/ProfileUid.h"

#include <vector>

#include "lvqlauncher/LauncherPaths.h"
#include "media/framework/NameTags.h"
#include "media/framework/TextFunctions.h"
#include "media/framework/XmlDocument.h"
#include "platform/win32/CommandLine.h"

using ryxcommon::XmlDocument;
using ryxcommon::XmlNode;

namespace {

// The element at the end of a path of names below node, or null.
const XmlNode* Find(const XmlNode& node, std::initializer_list<const char16_t*> names) {
  const XmlNode* at = &node;
  // Once a name is missing, the pointer stays null through the remaining names, and ChildText
  // turns null into empty text, so callers need no checks of their own.
  for (const char16_t* name : names)
    if (at != nullptr) at = at->FindChild(name);
  return at;
}

std::u16string ChildText(const XmlNode* node, const char16_t* name) {
  return node != nullptr ? node->GetChildText(name) : std::u16string();
}

void TrimTrailingSpaces(std::u16string& text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
}

// The first non-empty ";" item.
std::u16string FirstItem(const std::u16string& text) {
  std::vector<std::u16string> items;
  if (!SplitString(text, u";", items)) return text;
  for (const std::u16string& item : items)
    if (!item.empty()) return item;
  return std::u16string();
}

}  // namespace

std::u16string GetProfilePathFromCommandLine(const std::u16string& commandLine) {
  const std::vector<std::u16string> arguments = CommandLineToArgvW(commandLine);
  // Starts at 1 because the first argument is the program, even if it reads "/p".
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!StringEqualsNoCase(arguments[i], u"/p")) continue;
    if (i + 1 < arguments.size() && !arguments[i + 1].empty()) return arguments[i + 1];
    // The first "/p" settles it: when its value is missing or empty, a later "/p" is not looked at
    // and the default profile applies.
    break;
  }
  std::u16string path;
  GetDefaultProfilePath(path);
  return path;
}

std::u16string ExpandStreamNameTokens(const std::u16string& text, bool videoPresent, const std::u16string& videoRate,
                                      const std::u16string& outputSize, bool audioPresent,
                                      const std::u16string& audioRate, const std::u16string& sampleRate) {
  NameTagValues values;
  values.videoEnabled = videoPresent;
  values.audioEnabled = audioPresent;
  values.videoBitrate = videoRate;
  values.frameSize = outputSize;
  values.audioBitrate = audioRate;
  values.sampleRate = sampleRate;
  return ExpandNameTags(text, values, 0);
}

bool ReadProfileUid(std::FILE* file, std::u16string& identifier) {
  XmlDocument document;
  document.Load(file);
  if (document.HasError() || (document.GetName() != u"lumivex_profile" && document.GetName() != u"lumivor_profile"))
    return false;
  const std::u16string sampleRate = ChildText(Find(document, {u"capture", u"audio"}), u"sample_rate");
  const XmlNode* video = Find(document, {u"encode", u"video"});
  const XmlNode* audio = Find(document, {u"encode", u"audio"});
  const XmlNode* rtmp = Find(document, {u"output", u"rtmp"});
  const XmlNode* archive = Find(document, {u"output", u"file"});
  const std::u16string videoRate = FirstItem(ChildText(video, u"datarate"));
  const std::u16string outputSize = FirstItem(ChildText(video, u"outputsize"));
  const std::u16string audioRate = ChildText(audio, u"datarate");
  // Presence means that the element exists, even without a bitrate in it.
  auto expand = [&](const std::u16string& text) {
    return ExpandStreamNameTokens(text, video != nullptr, videoRate, outputSize, audio != nullptr, audioRate,
                                  sampleRate);
  };

  if (rtmp != nullptr) {
    std::u16string stream = ChildText(rtmp, u"stream");
    TrimTrailingSpaces(stream);
    std::u16string name;
    // A name cut from a list is used literally, while a name without ";" has its tokens expanded:
    // "%B%i;x" gives "%B%i", but "live%I" gives "live1".
    if (TextBeforeSeparator(name, stream, u";")) {
      TrimTrailingSpaces(name);
    } else {
      name = expand(stream);
    }
    const std::u16string url = ChildText(rtmp, u"url");
    // Returns without trying the archive path, even if the profile has one.
    if (url.empty() || name.empty()) return false;
    identifier = url + u"+" + name;
    return true;
  }
  const std::u16string path = expand(ChildText(archive, u"path"));
  if (archive == nullptr || path.empty()) return false;
  std::u16string videos;
  GetMyVideosFolder(videos);
  identifier = ResolvePathInFolder(videos, path);
  return true;
}
