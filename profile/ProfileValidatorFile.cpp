// The checks of the archive file: the path template and its expansion per stream, the container's
// extension, and the limits after which the archive rolls over to a new file.
#include "media/framework/NameTags.h"
#include "media/framework/PathFunctions.h"
#include "profile/ProfileText.h"
#include "profile/ProfileValidator.h"
#include "profile/ValidatorNumbers.h"

namespace {

// Measured on the resolved absolute path and not on the bare file name. With a limit on, the stamp
// is reserved from it, which leaves 239 characters.
constexpr std::size_t kMaxPath = 255;
// Room for the date and time stamp added to archive names when a limit is on.
constexpr std::size_t kDateStampLength = 16;

const std::u16string kInvalidCharacters = u"FileName to save encoded data contains invalid characters(/:?*<>\"|).";

}  // namespace

// Produces the name for one stream from the path template. The template in the profile stays as it
// is, so the checks below can expand it again for every stream.
std::u16string ProfileValidator::ExpandFileNameTemplate(int index) const {
  const EncodingProfile& p = *m_profile;
  NameTagValues values;
  values.videoEnabled = p.videoEnabled;
  values.audioEnabled = p.audioEnabled;
  // The cast turns a negative index into a huge one, so this one test covers both ends. An index
  // past a list leaves that value as NameTagValues sets it up.
  if (std::size_t(index) < p.videoDataRates.size()) values.videoBitrate = p.videoDataRates[index];
  if (std::size_t(index) < p.outputSizes.size())
    values.frameSize = p.outputSizes[index].width + u"x" + p.outputSizes[index].height;
  values.audioBitrate = p.audioDataRate;
  values.sampleRate = p.audioSampleRate;
  return ExpandNameTags(p.filePath, values, index);
}

// The two texts are not alike: the F4V text is a lead-in to which the quoted name is added, while
// the FLV text must already contain its name. The default replaces the whole template, including
// any folder and tags in it.
void ProfileValidator::UseDefaultFileName(const std::u16string& f4vText, const std::u16string& flvText) {
  const bool f4v = OutputContainer() == Container::kF4v;
  m_profile->filePath = f4v ? u"sample.f4v" : u"sample.flv";
  AddMessage(f4v ? f4vText + u"\"sample.f4v\"" : flvText);
}

// Checks in order that the template is not empty, that its characters are valid, that each
// stream's expanded path can be used, and that the extension fits the container. Switching to a
// default name ends the check at once, as that name is short and already has the right extension.
HRESULT ProfileValidator::CheckFileOutput() {
  EncodingProfile& p = *m_profile;
  const bool limitsOn = p.limitBySizeEnabled || p.limitByDurationEnabled;
  const std::size_t reserved = limitsOn ? kDateStampLength : 0;
  if (p.filePath.empty()) {
    if (!Repairing()) return Fail(u"Name of the file to which encoded video is to be saved, is empty");
    const std::u16string text = u"Name of the file to which encoded data is to be saved, is empty. Using default filename, ";
    UseDefaultFileName(text, text + u"\"sample.flv\"");
    return S_OK;
  }
  // The trimmed path is stored in the profile in both modes, not just when repairing.
  TrimChar(p.filePath, u' ');
  if (!IsValidFilePath(p.filePath, false)) {
    if (!Repairing()) return Fail(kInvalidCharacters);
    UseDefaultFileName(kInvalidCharacters + u" Using default filename, ",
                       kInvalidCharacters + u" Using default filename,\"sample.flv\"");
    return S_OK;
  }

  const std::u16string videos = VideoFolder();
  // At least one pass is made, so the path is also checked for audio alone and for video without
  // any data rate. Three data rates give three passes, because tags can expand differently per
  // stream.
  const int streams = p.videoEnabled ? std::max<int>(1, int(p.videoDataRates.size())) : 1;
  for (int i = 0; i < streams; ++i) {
    std::u16string full;
    // The resolving step comes first because the other tests read the path it fills in. A path of
    // 240 characters passes without limits, but with the stamp it counts as 256 and is refused.
    if (ResolvePath(full, videos, ExpandFileNameTemplate(i)) && full.size() + reserved <= kMaxPath &&
        !HasNoFileName(full) && IsValidFilePath(full, true))
      continue;
    const std::u16string head =
        u"FileName to save encoded data is invalid. The absolute path of file is invalid, the filename contains more "
        u"than 255 characters";
    const std::u16string tail =
        u", or the directory you are trying to store the file into does not already exist.";
    const std::u16string strict = limitsOn ? head + u"(including date_timestamp), the filename contains invalid "
                                                    u"characters(/:?*<>\"|)" + tail
                                           : head + u", the filename contains invalid characters(/:?*<>\"|)" + tail;
    if (!Repairing()) return Fail(strict);
    if (limitsOn)
      UseDefaultFileName(strict + u" Using default filename, ",
                         head + u"(appending date_timestamp), the filename contains invalid characters(/?*<>|)" + tail +
                             u" Using default filename, \"sample.flv\"");
    else
      UseDefaultFileName(strict + u" Using default filename, ", strict + u" Using default filename, sample.flv");
    // The template is shared by all streams, so after it has been replaced there is nothing left
    // to check for the others.
    return S_OK;
  }

  const bool f4v = OutputContainer() == Container::kF4v;
  const std::u16string extension = f4v ? u".f4v" : u".flv";
  for (int i = 0; i < streams; ++i) {
    // The test looks at the expanded name, while the repair below changes the template, so the
    // first wrong name settles the extension for all streams.
    if (HasExtension(ExpandFileNameTemplate(i), extension)) continue;
    const std::u16string text =
        u"Name of the file to which encoded video is to be saved, has wrong extension.";
    if (!Repairing()) return Fail(text + u" It should be " + extension);
    // The extension is passed without its dot, as "f4v" or "flv".
    ChangeExtension(p.filePath, extension.substr(1));
    std::u16string full;
    // The name is expanded and resolved again because a new extension can lengthen the path beyond
    // the limit the loop above had confirmed.
    if (ResolvePath(full, videos, ExpandFileNameTemplate(i)) && full.size() <= kMaxPath - reserved) {
      AddMessage(text + u" Changing the extension to " + extension);
      return S_OK;
    }
    const std::u16string tooLong = text + u" On changing the extension to " + extension +
                                   u", the absolute file path length exceeds 255 characters" +
                                   (limitsOn ? u"(including date_timestamp)" : u"") + u". Using default filename, ";
    p.filePath = f4v ? u"sample.f4v" : u"sample.flv";
    AddMessage(tooLong + u"\"" + p.filePath + u"\"");
    return S_OK;
  }
  return S_OK;
}

// A limit that is off has its values reset instead of checked, so leftovers cannot fail the
// profile. The checks may clear the enable flags, and CheckFileOutput reads those same flags to
// decide whether to reserve room for the stamp.
HRESULT ProfileValidator::CheckFileLimits() {
  EncodingProfile& p = *m_profile;
  if (!p.limitBySizeEnabled)
    ResetLimitBySize();
  else if (FAILED(CheckLimitBySize()))
    return E_FAIL;
  if (!p.limitByDurationEnabled)
    ResetLimitByDuration();
  else if (FAILED(CheckLimitByDuration()))
    return E_FAIL;
  return S_OK;
}

// The valid range is 1 to 99999. Unusable text and values below 1 switch the limit off, while
// values above the range are capped and the limit stays on.
HRESULT ProfileValidator::CheckLimitBySize() {
  EncodingProfile& p = *m_profile;
  const auto disable = [&](const std::u16string& shortText, const std::u16string& longText) {
    if (!Repairing()) return Fail(shortText);
    p.limitBySizeEnabled = false;
    AddMessage(longText);
    return S_OK;
  };
  bool isDecimal = false;
  if (IsNumberText(p.limitSize, isDecimal, true)) {
    const std::u16string text = u"Value provided for Limit by Size is either empty or incorrect.";
    return disable(text, text + u" Disabling the Limit by Size feature.");
  }
  int size = 0;
  if (isDecimal) {
    const std::u16string text = u"Decimal Value provided for Limit by Size.";
    if (!Repairing()) return Fail(text + u" Expected Integer Type");
    p.limitSize = TruncateDecimal(p.limitSize);
    // Something like "0.7" is truncated to "0", which is no usable limit, so the feature is
    // switched off instead of being raised to 1.
    if (p.limitSize == u"0")
      return disable(text, text + u" After truncating it to its integer value, it becomes 0, which is invalid. "
                                  u"Disabling Limit by Size feature.");
    // "99999.5" is truncated to 99999 and kept; "100000.2" becomes 100000 and is capped. A
    // truncated value that does not convert to int is capped as well.
    if (IntegerValue(p.limitSize, size) && size <= 99999) {
      AddMessage(text + u" Truncating it to its integer value i.e. " + p.limitSize);
    } else {
      p.limitSize = u"99999";
      AddMessage(text + u" After truncating it to its integer value, the value exceeds the maximum value of 99999 MB. "
                        u"Setting the value of Limit by size to 99999 MB.");
      return S_OK;
    }
  }
  const bool fits = IntegerValue(p.limitSize, size);
  // Text too large for an int must not be judged by size here; with fits false it passes both
  // tests and reaches the capping below.
  if (fits && size < 1) {
    const std::u16string text = u"Value provided for Limit by Size is 0, which is invalid.";
    return disable(text, text + u" Disabling Limit by Size feature.");
  }
  if (fits && size <= 99999) return S_OK;
  const std::u16string text = u"Value provided for Limit by Size is greater than 99999 MB, which is invalid.";
  if (!Repairing()) return Fail(text);
  p.limitSize = u"99999";
  AddMessage(text + u" Setting value of Limit by size to 99999 MB.");
  return S_OK;
}

// Hours and minutes go through the same steps by way of a small table, hours first. Each side may
// be 0 on its own, so the test for an empty duration has to wait until both numbers are settled.
HRESULT ProfileValidator::CheckLimitByDuration() {
  EncodingProfile& p = *m_profile;
  // One side: hours up to 999, minutes up to 59.
  struct Side {
    // Points at the profile's own string, so truncating or capping through it changes the profile
    // directly.
    std::u16string* value;
    int maximum;
    const char16_t* maximumText;
    std::u16string aboveShort;
    std::u16string aboveLong;
  };
  const std::u16string hours = u"Hours limit for Limit by Duration is ";
  const std::u16string minutes = u"Minutes limit for Limit by Duration is ";
  Side sides[] = {
      {&p.limitHours, 999, u"999", hours + u"greater than 999 Hours, which is invalid.",
       hours + u"greater than 999, which is invalid. Setting it to value of 999 Hours"},
      {&p.limitMinutes, 59, u"59", minutes + u"greater than 59, which is invalid.",
       minutes + u"greater than 59, which is invalid. Setting it to value of 59"},
  };
  int values[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    Side& side = sides[s];
    const std::u16string head = s == 0 ? hours : minutes;
    std::u16string& value = *side.value;
    bool isDecimal = false;
    if (IsNumberText(value, isDecimal, true)) {
      const std::u16string text = head + u"either empty or incorrect.";
      if (!Repairing()) return Fail(text);
      // One unusable side switches off the whole limit, even if the other side is fine.
      p.limitByDurationEnabled = false;
      AddMessage(text + u" Disabling the Limit by Duration feature.");
      return S_OK;
    }
    bool repaired = false;
    if (isDecimal) {
      if (!Repairing()) return Fail(head + u"a decimal value. Expected Integer Type");
      value = TruncateDecimal(value);
      int cut = 0;
      // Minutes of "59.9" are cut to 59 and kept, while "60.5" is cut to 60 and then set to 59.
      if (IntegerValue(value, cut) && cut <= side.maximum) {
        AddMessage(head + u"a decimal value. Truncating it to its integer value i.e. " + value);
      } else {
        AddMessage(s == 0 ? head + u"a decimal value. After truncating it to its integer value, the value exceeds the "
                                   u"maximum of 999 Hours. Setting the hours limit for Limit by duration to 999 Hours."
                          : head + u"a decimal value. On truncating it to its integer value i.e. " + value +
                                u", the value exceeds the maximum value of 59. Setting the minutes limit to 59");
        value = side.maximumText;
        repaired = true;
      }
    }
    const bool fits = IntegerValue(value, values[s]);
    // Text that does not convert to int is treated as too large and capped at the side's maximum.
    if (!repaired && (!fits || values[s] > side.maximum)) {
      if (!Repairing()) return Fail(side.aboveShort);
      value = side.maximumText;
      AddMessage(side.aboveLong);
    }
    // Read again because the text may just have been capped; the test after the loop needs the
    // number that is now in the profile.
    IntegerValue(value, values[s]);
  }
  // 0 hours with 30 minutes is a valid limit. "0.5" hours with 0 minutes is not, since truncation
  // has made the hours 0, and the feature is switched off.
  if (values[0] >= 1 || values[1] >= 1) return S_OK;
  const std::u16string text = u"Both Hours and Minutes limit for Limit by Duration is equal to 0, which is invalid.";
  if (!Repairing()) return Fail(text);
  p.limitByDurationEnabled = false;
  AddMessage(text + u" Disabling the Limit by Duration feature.");
  return S_OK;
}
