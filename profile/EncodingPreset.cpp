/*
 * Turns a presets document into records that hold mostly the raw texts of its elements.
 * LoadPresets checks the root, walks its children and hands a video element to ReadVideo, while
 * audio texts are copied in place. Values are not checked against the option tables here.
 */
#include "profile/EncodingPreset.h"

#include <algorithm>

#include "media/framework/StringFormat.h"
#include "media/framework/TextFunctions.h"
#include "media/framework/XmlDocument.h"
#include "platform/win32/WideFormat.h"
#include "profile/AdvancedSettingsXml.h"
#include "profile/ProfileText.h"

using ryxcommon::XmlDocument;
using ryxcommon::XmlNode;

namespace {

void ReadVideo(const XmlNode& video, EncodingPreset& preset) {
  preset.videoFormat = video.GetChildText(u"format");
  if (const XmlNode* advanced = video.FindChild(u"advanced")) {
    // The format text decides which set of names the advanced element is read with, so it has to
    // be read first. For another format both sets keep their defaults.
    if (StringEqualsNoCase(preset.videoFormat, u"H.264"))
      ReadH264Advanced(*advanced, preset.h264Advanced);
    else if (StringEqualsNoCase(preset.videoFormat, u"VP6"))
      ReadVp6Advanced(*advanced, preset.vp6Advanced);
  }
  if (const XmlNode* size = video.FindChild(u"size")) {
    // Both numbers pass through int, so the text is rebuilt rather than copied: "640" and "480"
    // become "640x480".
    preset.frameSize = FormatUtf16(u"%dx%d", ryxcommon::WideToInt(size->GetChildText(u"width").c_str()),
                                   ryxcommon::WideToInt(size->GetChildText(u"height").c_str()));
  }
  preset.frameRate = video.GetChildText(u"frame_rate");
  const std::vector<std::u16string> rates = SplitSemicolonList(video.GetChildText(u"datarate"));
  const std::vector<std::u16string> sizes = SplitSemicolonList(video.GetChildText(u"outputsize"));
  // Rates and sizes pair up by position and the surplus of the longer list is dropped: three rates
  // with two sizes give two streams.
  for (std::size_t i = 0; i < std::min(rates.size(), sizes.size()); ++i) {
    const OutputSize size = SplitOutputSize(sizes[i]);
    preset.streams.push_back({rates[i], size.width, size.height});
  }
}

}  // namespace

int LoadPresets(std::vector<EncodingPreset>& presets, std::FILE* file) {
  XmlDocument document;
  document.Load(file);
  if (document.GetName() != u"lumivex_preset") return -1;
  for (const auto& child : document.Children()) {
    // Children with other names are skipped without failing the load.
    if (child->GetName() != u"preset") continue;
    EncodingPreset preset;
    preset.name = child->GetChildText(u"name");
    preset.description = child->GetChildText(u"description");
    if (const XmlNode* video = child->FindChild(u"video")) ReadVideo(*video, preset);
    if (const XmlNode* audio = child->FindChild(u"audio")) {
      preset.audioSampleRate = audio->GetChildText(u"sample_rate");
      preset.audioChannels = audio->GetChildText(u"channels");
      preset.audioFormat = audio->GetChildText(u"format");
      preset.audioDataRate = audio->GetChildText(u"datarate");
    }
    // Appending leaves presets already in the caller's vector in place, so a second load adds to
    // the first.
    presets.push_back(preset);
  }
  return 0;
}
