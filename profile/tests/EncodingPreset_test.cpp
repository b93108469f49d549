/*
 * Checks how preset files turn into EncodingPreset records, mostly from small XML texts read
 * through a memory file, and finally from the real preset file. The helpers wrap a fragment in the
 * expected root, load it and flatten the streams into one text, so a test can compare a whole
 * result at once. Together the cases fix the defaults, the handling of unknown names and what
 * survives a broken file.
 */
#include "profile/EncodingPreset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/WideString.h"

namespace {

// Loads the text through a memory file.
int Load(const std::string& text, std::vector<EncodingPreset>& presets) {
  // The stream reads straight from the string's buffer, which must outlive it; read mode keeps the
  // const_cast harmless. The -2 sets a failed open apart from the loader's own 0 and -1, and the
  // empty-text case below needs a size of zero to open.
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (!file) return -2;
  const int result = LoadPresets(presets, file);
  std::fclose(file);
  return result;
}

std::vector<EncodingPreset> LoadOne(const std::string& preset) {
  std::vector<EncodingPreset> presets;
  // EXPECT rather than ASSERT, since an ASSERT can only stand in a function returning void.
  // Callers that index [0] directly rely on one preset having been loaded.
  EXPECT_EQ(Load("<lumivex_preset><preset>" + preset + "</preset></lumivex_preset>", presets), 0);
  return presets;
}

std::u16string Streams(const EncodingPreset& preset) {
  std::u16string text;
  for (const PresetStream& s : preset.streams) text += s.bitrate + u"|" + s.width + u"|" + s.height + u";";
  return text;
}

TEST(LoadPresets, StreamsPairBitRatesWithSizesUpToTheShorterList) {
  // Three bit rates meet two sizes, so 300 finds no partner and is dropped.
  auto presets = LoadOne("<video><datarate>100;200;300</datarate><outputsize>320x240;640x480;</outputsize></video>");
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(Streams(presets[0]), u"100|320|240;200|640|480;");
  // Empty pieces are skipped before pairing: 1500 counts as the first bit rate and takes the first
  // size.
  presets = LoadOne("<video><datarate>;;1500;</datarate><outputsize>1280x720;1280X720</outputsize></video>");
  EXPECT_EQ(Streams(presets[0]), u"1500|1280|720;");
  // Without a lower-case x the whole text becomes the width and the height stays empty.
  presets = LoadOne("<video><datarate>1;2</datarate><outputsize>1280X720;1x2</outputsize></video>");
  EXPECT_EQ(Streams(presets[0]), u"1|1280X720|;2|1|2;") << "a capital X is no separator";
}

TEST(LoadPresets, FrameSizeFromTheSizeElement) {
  struct Case {
    const char* size;
    const char16_t* frameSize;
  } cases[] = {
      {"<size><width>320</width></size>", u"320x0"},
      {"<size><width>640</width><height>480</height></size>", u"640x480"},
      {"<size><width>abc</width><height>99999999999</height></size>", u"0x2147483647"},
      {"", u""},
  };
  // Missing or non-numeric numbers count as 0, and 99999999999 is held at 2147483647, the largest
  // 32-bit int. With no size element the text stays empty instead of becoming "0x0".
  for (const auto& c : cases) EXPECT_EQ(LoadOne(std::string("<video>") + c.size + "</video>")[0].frameSize, c.frameSize) << c.size;
}

TEST(LoadPresets, AdvancedElementsFollowTheFormatText) {
  // Holds names for both codecs at once, so each load below shows which of them the format text
  // lets through.
  const std::string advanced =
      "<advanced><profile>Main</profile><level>1b</level><keyframe_frequency>2 seconds</keyframe_frequency>"
      "<quality>Lower Quality - Best Framerate</quality><noise_reduction>Low</noise_reduction>"
      "<datarate_window>Tiny</datarate_window><cpu_usage>Bogus</cpu_usage></advanced>";
  auto h264 = LoadOne("<video><format>h.264</format>" + advanced + "</video>")[0];
  EXPECT_EQ(h264.h264Advanced.GetProfile(), 1);
  // Level "1b" has no number of its own and is stored as 1.6.
  EXPECT_EQ(h264.h264Advanced.GetLevel(), 1.6f);
  EXPECT_EQ(h264.h264Advanced.GetKeyframeFrequency(), 1);
  EXPECT_EQ(h264.vp6Advanced.GetQuality(), 2) << "VP6 names are left alone";

  auto vp6 = LoadOne("<video><format>Vp6</format>" + advanced + "</video>")[0];
  EXPECT_EQ(vp6.vp6Advanced.GetKeyframeFrequency(), 1);
  EXPECT_EQ(vp6.vp6Advanced.GetQuality(), 4);
  EXPECT_EQ(vp6.vp6Advanced.GetNoiseReduction(), 2);
  EXPECT_EQ(vp6.vp6Advanced.GetDatarateWindow(), 0);
  // A name that matches nothing gives -1, not the 3 that stays when the element is not read, as
  // with wmv below.
  EXPECT_EQ(vp6.vp6Advanced.GetCpuUsage(), -1);
  EXPECT_EQ(vp6.h264Advanced.GetLevel(), 3.1f);

  auto other = LoadOne("<video><format>wmv</format>" + advanced + "</video>")[0];
  EXPECT_EQ(other.vp6Advanced.GetCpuUsage(), 3);
  EXPECT_EQ(other.h264Advanced.GetProfile(), 0);
}

TEST(LoadPresets, PresetWithoutVideoOrAudio) {
  const auto preset = LoadOne("<name>Custom</name>")[0];
  EXPECT_EQ(preset.name, u"Custom");
  EXPECT_EQ(preset.videoFormat, u"");
  EXPECT_EQ(preset.frameSize, u"");
  EXPECT_TRUE(preset.streams.empty());
  // Joining the four texts lets one comparison show that all are empty.
  EXPECT_EQ(preset.audioFormat + preset.audioChannels + preset.audioSampleRate + preset.audioDataRate, u"");
  EXPECT_EQ(preset.vp6Advanced.GetKeyframeFrequency(), 4);
  EXPECT_EQ(preset.h264Advanced.GetKeyframeFrequency(), 4);

  const auto audio = LoadOne("<audio><sample_rate>44100</sample_rate><channels>2</channels><format>MP3</format>"
                             "<datarate>96</datarate></audio>")[0];
  EXPECT_EQ(audio.audioSampleRate + u"|" + audio.audioChannels + u"|" + audio.audioFormat + u"|" + audio.audioDataRate,
            u"44100|2|MP3|96");
}

TEST(LoadPresets, OtherChildrenAreSkippedAndTheRootIsExact) {
  // Starts with one preset already in the list: that one plus a and b makes 3, while the
  // capitalised Preset and the note add nothing.
  std::vector<EncodingPreset> presets(1);
  EXPECT_EQ(Load("<lumivex_preset><preset><name>a</name></preset><note/><Preset><name>x</name></Preset>"
                 "<preset><name>b</name></preset></lumivex_preset>",
                 presets),
            0);
  ASSERT_EQ(presets.size(), 3u) << "appended after what the list held";
  EXPECT_EQ(presets[1].name, u"a");
  EXPECT_EQ(presets[2].name, u"b");

  presets.clear();
  // The root name is matched with case, and a refused file adds nothing to the list.
  EXPECT_EQ(Load("<Lumivex_preset><preset><name>a</name></preset></Lumivex_preset>", presets), -1);
  EXPECT_TRUE(presets.empty());
  EXPECT_EQ(Load("", presets), -1);
  EXPECT_TRUE(presets.empty());
}

TEST(LoadPresets, AParseErrorKeepsWhatCameBefore) {
  std::vector<EncodingPreset> presets;
  EXPECT_EQ(Load("<lumivex_preset><preset><name>a</name></preset><preset><name>b</broken>", presets), 0);
  // At least one, because the test leaves open whether the half-read second preset is kept. The
  // load itself still reports 0.
  ASSERT_GE(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, u"a");
}

TEST(LoadPresets, TheShippedFile) {
  const std::string path = SHIPPED_PRESETS;
  // Needs xmllint on the path. The single quotes let the file's path contain spaces.
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<EncodingPreset> presets;
  EXPECT_EQ(LoadPresets(presets, file), 0);
  std::fclose(file);
  std::vector<std::u16string> names;
  for (const auto& preset : presets) names.push_back(preset.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Custom", u"Low Bandwidth (100 kbps)", u"Medium Bandwidth (256 kbps)",
                                                u"High Bandwidth (750 kbps)"}));
  for (const auto& preset : presets) {
    // Custom is exempt from the checks that the other presets must pass.
    if (preset.name == u"Custom") continue;
    SCOPED_TRACE(Utf16ToUtf8(preset.name));
    EXPECT_EQ(preset.streams.size(), 1u);
    EXPECT_FALSE(preset.frameSize.empty());
    EXPECT_FALSE(preset.audioFormat.empty());
  }
}

}  // namespace
