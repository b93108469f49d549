// Reading the profile file into the record.
#include <cstdio>

#include "media/framework/XmlDocument.h"
#include "profile/AdvancedSettingsXml.h"
#include "profile/EncodingProfile.h"
#include "profile/ProfileCodes.h"
#include "profile/ProfileText.h"
#include "platform/win32/WideString.h"

using ryxcommon::XmlDocument;
using ryxcommon::XmlNode;

namespace {

// The root names a profile may carry; the older one is read alike and never written.
bool IsProfileRoot(const std::u16string& name) { return name == u"lumivex_profile" || name == u"lumivor_profile"; }

}  // namespace

// Needs SetPath first. The document is loaded whole, then judged by root name and by parse state,
// and ReadDocument fills the settings once both checks have passed.
HRESULT EncodingProfile::LoadFromFile(std::u16string& caption, std::u16string& message) {
  Reset();
  // The caption and message are left as the caller passed them, so an empty path fails without a
  // text for the user.
  if (profilePath.empty()) return E_FAIL;
  std::FILE* file = std::fopen(Utf16ToUtf8(profilePath).c_str(), "rb");
  if (!file) {
    caption = u"Error opening profile";
    message = u"The xml file for the profile does not exist.";
    return E_FAIL;
  }
  XmlDocument document;
  document.Load(file);
  // The file is closed before the document is judged, so the error returns below have no handle to
  // release.
  std::fclose(file);
  rootElementName = document.GetName();
  // The root is checked before the parse state: a broken file with a foreign root is reported as
  // not being a Lumivex profile, not as bad XML.
  if (!IsProfileRoot(rootElementName)) {
    caption = u"Invalid Profile";
    message = u"The file selected is not a valid Lumivex profile.";
    return E_FAIL;
  }
  // A parse error refuses the whole profile, unlike LoadPresets, which keeps what was read before
  // the error.
  if (document.HasError()) {
    caption = u"Invalid Profile";
    message = u"The profile selected is not a valid XML file.";
    return E_FAIL;
  }
  ReadDocument(document);
  return S_OK;
}

// Copies the tree into the record, section by section. It counts on a preceding Reset: a missing
// section leaves its fields untouched, so without the reset they would keep values of the profile
// loaded before. Where a section can be switched on or off, the presence of its element usually
// sets the flag.
void EncodingProfile::ReadDocument(const XmlNode& root) {
  if (const XmlNode* preset = root.FindChild(u"preset")) {
    presetName = preset->GetChildText(u"name");
    presetDescription = preset->GetChildText(u"description");
  }

  if (const XmlNode* capture = root.FindChild(u"capture")) {
    if (const XmlNode* video = capture->FindChild(u"video")) {
      // Either a capture or an encode element for video turns video on, so a profile with just one
      // of them still counts as having video. Audio works the same way.
      videoEnabled = true;
      videoDevice = video->GetChildText(u"device");
      videoCrossbarInput = video->GetChildText(u"crossbar_input");
      videoFrameRate = video->GetChildText(u"frame_rate");
      if (const XmlNode* size = video->FindChild(u"size")) {
        videoWidth = size->GetChildText(u"width");
        videoHeight = size->GetChildText(u"height");
      }
    }
    if (const XmlNode* audio = capture->FindChild(u"audio")) {
      audioEnabled = true;
      audioDevice = audio->GetChildText(u"device");
      audioCrossbarInput = audio->GetChildText(u"crossbar_input");
      audioSampleRate = audio->GetChildText(u"sample_rate");
      audioChannels = ParseChannelsText(audio->GetChildText(u"channels"));
      inputVolume = audio->GetChildText(u"input_volume");
    }
    if (const XmlNode* timecode = capture->FindChild(u"timecode")) {
      timecodeEnabled = true;
      timecodeFrameRate = timecode->GetChildText(u"frame_rate");
      // Once a timecode element exists, its text replaces the default of true set by Reset.
      systemTimecode = ParseBoolText(timecode->GetChildText(u"systemtimecode"));
      if (const XmlNode* device = timecode->FindChild(u"devicetimecode")) {
        deviceTimecodeEnabled = ParseBoolText(device->GetChildText(u"enable"));
        vitcLine = device->GetChildText(u"vertical_line_no");
        burnTimecode = ParseBoolText(device->GetChildText(u"burn"));
        timecodePosition.ParseRow(device->GetChildText(u"row"));
        timecodePosition.ParseColumn(device->GetChildText(u"column"));
      }
    }
  }

  if (const XmlNode* process = root.FindChild(u"process")) {
    if (const XmlNode* video = process->FindChild(u"video")) {
      if (const XmlNode* crop = video->FindChild(u"crop")) {
        cropEnabled = true;
        cropLeft = crop->GetChildText(u"left");
        cropTop = crop->GetChildText(u"top");
        cropRight = crop->GetChildText(u"right");
        cropBottom = crop->GetChildText(u"bottom");
      }
      // Presence alone means true for these two; a text inside the element is not looked at.
      // WriteXml therefore leaves the element out when the setting is off.
      preserveAspect = video->FindChild(u"preserve_aspect") != nullptr;
      deinterlace = video->FindChild(u"deinterlace") != nullptr;
    }
  }

  if (const XmlNode* encode = root.FindChild(u"encode")) {
    if (const XmlNode* video = encode->FindChild(u"video")) {
      videoEnabled = true;
      // The format must be known before the advanced element is read, because it selects the names
      // used there.
      videoFormat = ParseVideoFormatText(video->GetChildText(u"format"));
      // Rates and sizes are kept as two lists that belong together by index. They are not cut to
      // equal length here, so a profile with three rates and two sizes keeps that mismatch in the
      // record.
      videoDataRates = SplitSemicolonList(video->GetChildText(u"datarate"));
      for (const std::u16string& token : SplitSemicolonList(video->GetChildText(u"outputsize")))
        outputSizes.push_back(SplitOutputSize(token));
      if (const XmlNode* advanced = video->FindChild(u"advanced")) {
        // Anything but H.264, an unknown format included, is read with the VP6 names.
        if (videoFormat == kVideoFormatH264)
          ReadH264Advanced(*advanced, h264Advanced);
        else
          ReadVp6Advanced(*advanced, vp6Advanced);
      }
      if (const XmlNode* adjust = video->FindChild(u"autoadjust")) {
        autoAdjustEnabled = ParseBoolText(adjust->GetChildText(u"enable"));
        maxBufferSize = adjust->GetChildText(u"maxbuffersize");
        // Without a dropframes element the setting stays true from Reset, even when autoadjust
        // itself is there.
        if (const XmlNode* drop = adjust->FindChild(u"dropframes"))
          dropFramesEnabled = ParseBoolText(drop->GetChildText(u"enable"));
        if (const XmlNode* degrade = adjust->FindChild(u"degradequality")) {
          degradeQualityEnabled = ParseBoolText(degrade->GetChildText(u"enable"));
          minVideoBitrate = degrade->GetChildText(u"minvideobitrate");
          preservePfq = ParseBoolText(degrade->GetChildText(u"preservepfq"));
        }
      }
    }
    if (const XmlNode* audio = encode->FindChild(u"audio")) {
      audioEnabled = true;
      audioFormat = ParseAudioFormatText(audio->GetChildText(u"format"));
      audioDataRate = audio->GetChildText(u"datarate");
    }
  }

  if (const XmlNode* restart = root.FindChild(u"restartinterval")) {
    // The flag records that the element was there, not that it holds values: WriteXml writes it
    // with empty texts when no interval is set. The reconnect element below behaves alike.
    restartIntervalSet = true;
    restartDays = restart->GetChildText(u"days");
    restartHours = restart->GetChildText(u"hours");
    restartMinutes = restart->GetChildText(u"minutes");
  }
  if (const XmlNode* reconnect = root.FindChild(u"reconnectinterval")) {
    reconnectIntervalSet = true;
    reconnectAttempts = reconnect->GetChildText(u"attempts");
    reconnectInterval = reconnect->GetChildText(u"interval");
  }

  if (const XmlNode* output = root.FindChild(u"output")) {
    if (const XmlNode* rtmp = output->FindChild(u"rtmp")) {
      rtmpEnabled = true;
      rtmpUrl = rtmp->GetChildText(u"url");
      rtmpBackupUrl = rtmp->GetChildText(u"backup_url");
      rtmpStream = rtmp->GetChildText(u"stream");
    }
    if (const XmlNode* file = output->FindChild(u"file")) {
      fileEnabled = true;
      filePath = file->GetChildText(u"path");
      const XmlNode* bySize = file->FindChild(u"limitbysize");
      // Without a limitbysize element the limit is off but the size is preset to 10. With the
      // element, its own text is taken as it is and the 10 is not used.
      limitBySizeEnabled = bySize && ParseBoolText(bySize->GetChildText(u"enable"));
      limitSize = bySize ? bySize->GetChildText(u"size") : u"10";
      const XmlNode* byDuration = file->FindChild(u"limitbyduration");
      limitByDurationEnabled = byDuration && ParseBoolText(byDuration->GetChildText(u"enable"));
      // The duration follows the same pattern: no element means a disabled limit of 1 hour and 0
      // minutes.
      limitHours = byDuration ? byDuration->GetChildText(u"hours") : u"1";
      limitMinutes = byDuration ? byDuration->GetChildText(u"minutes") : u"0";
    }
  }

  if (const XmlNode* metadata = root.FindChild(u"metadata")) {
    // Entries keep the order of the file, and a repeated key gives a second entry instead of
    // replacing the first. Children with other names are passed over.
    for (const auto& entry : metadata->Children())
      if (entry->GetName() == u"entry")
        metadataEntries.push_back({entry->GetChildText(u"key"), entry->GetChildText(u"value")});
  }

  if (const XmlNode* preview = root.FindChild(u"preview")) {
    if (const XmlNode* video = preview->FindChild(u"video")) {
      if (const XmlNode* input = video->FindChild(u"input")) {
        // The flag is set by the element, whatever its zoom text, so a preview can be on with an
        // empty zoom.
        inputPreviewSet = true;
        inputZoom = input->GetChildText(u"zoom");
      }
      if (const XmlNode* output = video->FindChild(u"output")) {
        outputPreviewSet = true;
        outputZoom = output->GetChildText(u"zoom");
      }
    }
    // The audio preview carries no value, so its presence is the whole setting.
    audioPreviewSet = preview->FindChild(u"audio") != nullptr;
  }

  if (const XmlNode* log = root.FindChild(u"log")) {
    logSet = true;
    // With a log element the level comes from the file and replaces the "0" of Reset.
    logLevel = log->GetChildText(u"level");
    logDirectory = log->GetChildText(u"directory");
  }
}
