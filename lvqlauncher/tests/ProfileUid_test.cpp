/*
 * Checks which identifier a profile gives and which profile a command line names, without running
 * the starter. The fixture points the home and configuration folders into a temporary folder, so
 * the default profile and the videos folder have known paths. The helpers build profile text from
 * an encode part and an output part; Uid passes it through a real file, as ReadProfileUid reads
 * from a stream. Most tests are tables whose rows differ in one rule.
 */
#include "lvqlauncher/ProfileUid.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"

namespace {

class ProfileUidTest : public testing::Test {
 protected:
  ProfileUidTest() {
    setenv("HOME", folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
  }
  // The identifier of a profile with this text, or "(none)".
  std::string Uid(const std::string& xml) {
    std::FILE* file = std::tmpfile();
    std::fputs(xml.c_str(), file);
    // Without this, reading would begin at the end of the text just written.
    std::rewind(file);
    std::u16string identifier;
    const bool found = ReadProfileUid(file, identifier);
    std::fclose(file);
    return found ? Utf16ToUtf8(identifier) : "(none)";
  }
  std::string Videos() const { return (folder.Path() / "Videos").string(); }
  lvtest::TestFolder folder;
};

// The sample rate is the same in every profile, so "%S" gives 44100 when audio is encoded.
std::string Profile(const std::string& encode, const std::string& output, const std::string& root = "lumivex_profile") {
  return "<?xml version=\"1.0\"?>\n<" + root + "><capture><audio><sample_rate>44100</sample_rate></audio></capture>" +
         "<encode>" + encode + "</encode><output>" + output + "</output></" + root + ">\n";
}

std::string Rtmp(const std::string& stream) {
  return "<rtmp><url>rtmp://host/app</url><stream>" + stream + "</stream></rtmp>";
}

const std::string kVideo = "<video><datarate>500;300</datarate><outputsize>320x240;160x120</outputsize></video>";
const std::string kAudio = "<audio><datarate>64</datarate></audio>";

TEST_F(ProfileUidTest, StreamNameRules) {
  // "%B" is the sum of the bitrates present: 500 + 64 = 564 with both, 64 with audio alone. A
  // token whose condition fails stays in the name as written, as "%V" does without video. In
  // ";live" the name before the separator is empty, so there is no identifier.
  const struct {
    std::string encode, stream, identifier;
  } cases[] = {
      {kVideo + kAudio, "live1;live2", "rtmp://host/app+live1"},
      {kVideo + kAudio, "live%I", "rtmp://host/app+live1"},
      {kVideo + kAudio, ";live", "(none)"},
      {kVideo + kAudio, "live1 ; live2", "rtmp://host/app+live1"},
      {kVideo + kAudio, "s%B", "rtmp://host/app+s564"},
      {kAudio, "s%B", "rtmp://host/app+s64"},
      {"", "s%B", "rtmp://host/app+s%B"},
      {kVideo + kAudio, "%v_%F_%a_%s", "rtmp://host/app+500_320x240_64_44100"},
      {kAudio, "%V_%f_%A_%S", "rtmp://host/app+%V_%f_64_44100"},
      {"<video><datarate>;;300;500</datarate></video>", "r%V", "rtmp://host/app+r300"},
      {kVideo, "%B%i;x", "rtmp://host/app+%B%i"},
      {kVideo, "  ", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Uid(Profile(c.encode, Rtmp(c.stream))), c.identifier) << c.stream;
}

TEST_F(ProfileUidTest, ArchivePathsAndRoots) {
  const std::string file = "<file><path>out/rec%I.flv</path></file>";
  EXPECT_EQ(Uid(Profile(kVideo, file)), Videos() + "/out/rec1.flv");
  // Backslashes separate folders too, and "sub\.." cancels out although no such folder exists.
  EXPECT_EQ(Uid(Profile(kVideo, "<file><path>out\\sub\\..\\rec.flv</path></file>")), Videos() + "/out/rec.flv");
  EXPECT_EQ(Uid(Profile(kVideo, "<file><path>/rec/a.flv</path></file>")), "/rec/a.flv");
  EXPECT_EQ(Uid(Profile(kVideo, "<file><path></path></file>")), "(none)");
  // Publishing decides alone: without a stream name the archive is not considered.
  EXPECT_EQ(Uid(Profile(kVideo, Rtmp("") + file)), "(none)");
  EXPECT_EQ(Uid(Profile(kVideo, "<rtmp><stream>a</stream></rtmp>" + file)), "(none)");
  EXPECT_EQ(Uid(Profile(kVideo, Rtmp("a"), "lumivor_profile")), "rtmp://host/app+a");
  EXPECT_EQ(Uid(Profile(kVideo, Rtmp("a"), "other_profile")), "(none)");
  std::string broken = Profile(kVideo, Rtmp("a"));
  // Cuts into the closing root tag, leaving "</lumivex", so the document no longer parses.
  broken.resize(broken.size() - 10);
  EXPECT_EQ(Uid(broken), "(none)");
  EXPECT_EQ(Uid(Profile(kVideo, "")), "(none)");
}

TEST_F(ProfileUidTest, ProfilePathFollowsSlashP) {
  const std::string defaultProfile = (folder.Path() / "config" / "Quenmark" / "Lumivex 3.1" / "startup.xml").string();
  // The empty value in the fourth row ends the search, so b.xml is not used. In the fifth row the
  // leading "/p" is the program itself, so first.xml is a plain argument and the next "/p" counts.
  const struct {
    const char16_t* line;
    std::string path;
  } cases[] = {{u"/opt/Lumivex_console /p a.xml /l x", "a.xml"},
               {u"/opt/Lumivex_console /P \"my profile.xml\"", "my profile.xml"},
               {u"/opt/Lumivex_console /s /p", defaultProfile},
               {u"/opt/Lumivex_console /p \"\" /p b.xml", defaultProfile},
               {u"/p first.xml /p second.xml", "second.xml"},
               {u"/opt/Lumivex_console", defaultProfile}};
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(GetProfilePathFromCommandLine(c.line)), c.path) << Utf16ToUtf8(c.line);
}

}  // namespace
