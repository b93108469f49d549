/*
 * Checks how ExpandNameTags turns a name template into the name of one stream. Values() packs a
 * picture row and fixed audio figures into one struct, which the tests pass along with a
 * zero-based stream index before comparing the text that comes back. A tag whose stream is
 * disabled has to stay in the name as written.
 */
#include "media/framework/NameTags.h"

#include <gtest/gtest.h>

#include "platform/win32/WideString.h"

namespace {

struct Row {
  const char16_t* bitrate;
  const char16_t* width;
  const char16_t* height;
};

NameTagValues Values(bool video, bool audio, const Row& row = {u"", u"", u""}) {
  NameTagValues values;
  values.videoEnabled = video;
  values.audioEnabled = audio;
  values.videoBitrate = row.bitrate;
  values.frameSize = std::u16string(row.width) + u"x" + row.height;
  values.audioBitrate = u"48";
  values.sampleRate = u"22050";
  return values;
}

TEST(ExpandNameTags, OneNamePerStream) {
  const Row rows[] = {{u"200", u"320", u"240"}, {u"500", u"640", u"480"}, {u"800", u"720", u"576"}};
  const char16_t* expected[] = {u"live_200", u"live_500", u"live_800"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ExpandNameTags(u"live_%v", Values(true, true, rows[i]), i), expected[i]);
  // %b adds up the bitrates of the enabled streams: 500 + 48 = 548, which lands right behind the
  // 480 of the frame size.
  EXPECT_EQ(ExpandNameTags(u"%F%b", Values(true, true, rows[1]), 1), u"640x480548");
  EXPECT_EQ(ExpandNameTags(u"%f_%B", Values(true, true, rows[1]), 1), u"640x480_548");
}

struct TagCase {
  const char16_t* nameTemplate;
  bool video, audio;
  int index;
  const char16_t* result;
};

TEST(ExpandNameTags, EachTagUnderItsCondition) {
  const Row row{u"500", u"640", u"480"};
  // %i counts from one, so index 9 gives 10. With one stream enabled %b is that stream's bitrate
  // alone. In %v%%vx the second % starts no tag and stays, and the %v after it is still expanded.
  const TagCase cases[] = {
      {u"%i%I", true, true, 0, u"11"},
      {u"%i%I", false, false, 9, u"1010"},
      {u"%V_%F", false, true, 0, u"%V_%F"},
      {u"%A_%s_%b", false, true, 0, u"48_22050_48"},
      {u"%a_%S_%B", true, false, 0, u"%a_%S_500"},
      {u"%b", false, false, 0, u"%b"},
      {u"%v%%vx", true, false, 0, u"500%500x"},
      {u"plain name", true, true, 4, u"plain name"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandNameTags(c.nameTemplate, Values(c.video, c.audio, row), c.index), c.result)
        << Utf16ToUtf8(c.nameTemplate);
}

TEST(ExpandNameTags, TemplateWithoutTagsIsUnchangedForEveryIndex) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ExpandNameTags(u"cam-stream 50%", Values(true, true, {u"1", u"2", u"3"}), i),
                                         u"cam-stream 50%");
}

}  // namespace
