/*
 * Checks the exact bytes a profile is written as and what a save does to the file system. Tests
 * fill or reset a profile, then either take its XML in memory through XmlBytes or give it a path
 * and call SaveToFile. The fixture tests work inside a TestFolder, so counting its entries shows
 * whether a save left anything behind. The golden test also runs xmllint and iconv through the
 * shell, so both must be installed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"
#include "profile/ProfileText.h"
#include "profile/tests/ProfileFixtures.h"

namespace fs = std::filesystem;
using namespace profiletest;

namespace {

// The build has to define PROFILE_TEST_DATA as the folder that holds the two golden files.
const std::string kData = PROFILE_TEST_DATA;

class EncodingProfileWriterTest : public ::testing::Test {
 protected:
  // Only joins the name to the folder; the file does not exist until a test or a save writes it.
  std::string File(const char* name) const { return (folder.Path() / name).string(); }
  lvtest::TestFolder folder;
};

TEST_F(EncodingProfileWriterTest, EveryFieldMatchesTheGoldenFileByteForByte) {
  EncodingProfile profile;
  FillEveryField(profile);
  const std::string path = File("full.xml");
  profile.SetPath(Utf8ToUtf16(path));
  ASSERT_EQ(profile.SaveToFile(), S_OK);
  // A byte comparison also pins element order, indentation and line ends, so a change to
  // FillEveryField or to the writer needs both golden files updated.
  EXPECT_EQ(ReadBytes(path), ReadBytes(kData + "/full_profile.utf16le.xml"));
  EXPECT_EQ(XmlBytes(profile), ReadBytes(path)) << "WriteXml writes what the file holds";
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  const std::string utf8 = File("full.utf8");
  // The file begins directly with the XML declaration and has no byte order mark, so iconv is told
  // the byte order by name.
  ASSERT_EQ(std::system(("iconv -f UTF-16LE -t UTF-8 '" + path + "' > '" + utf8 + "'").c_str()), 0);
  EXPECT_EQ(ReadBytes(utf8), ReadBytes(kData + "/full_profile.utf8.xml"));
}

struct LogLevelCase {
  const char16_t* level;
  const char* written;
};

TEST(EncodingProfileWriter, LogLevelIsWrittenAsOnOrOff) {
  // The text is read as a leading integer and any non-zero result becomes 100: " 7x" reads as 7
  // and gives 100, "abc" and "-0" read as 0. Numbers too large for an integer still count as
  // non-zero, whatever their sign.
  const LogLevelCase cases[] = {
      {u"100", "100"}, {u"-5", "100"}, {u"abc", "0"}, {u"0", "0"}, {u"", "0"}, {u" 7x", "100"},
      {u"99999999999999999999", "100"}, {u"-99999999999999999999", "100"}, {u"-0", "0"},
  };
  for (const auto& c : cases) {
    EncodingProfile profile;
    profile.Reset();
    // A reset profile writes no log part at all, so the flag must be on for the level to appear.
    profile.logSet = true;
    profile.logLevel = c.level;
    const std::string expected = Utf16LeBytes(std::string("    <log>\r\n        <level>") + c.written + "</level>\r\n");
    EXPECT_NE(XmlBytes(profile).find(expected), std::string::npos) << Utf16ToUtf8(c.level);
  }
}

TEST(EncodingProfileWriter, CodesOutsideTheirListsAreLeftOutOrWrittenAsH264) {
  EncodingProfile profile;
  profile.Reset();
  profile.videoEnabled = profile.audioEnabled = true;
  // Neither profile 2 nor level 1.5 has a name, so their elements are still written but stay
  // empty.
  profile.h264Advanced.SetProfile(2);
  profile.h264Advanced.SetLevel(1.5f);
  const std::string bytes = XmlBytes(profile);
  EXPECT_NE(bytes.find(Utf16LeBytes("<format>H.264</format>")), std::string::npos) << "format 3 is written as H.264";
  EXPECT_NE(bytes.find(Utf16LeBytes("<profile></profile>\r\n                <level></level>")), std::string::npos);
  EXPECT_EQ(bytes.find(Utf16LeBytes("<channels>")), std::string::npos);
  EXPECT_EQ(bytes.find(Utf16LeBytes("<audio>\r\n            <format>")), std::string::npos);
  // The data rate directly follows the opening audio element, which shows that the unknown format
  // was dropped and not written empty.
  EXPECT_NE(bytes.find(Utf16LeBytes("<audio>\r\n            <datarate></datarate>")), std::string::npos);
}

TEST(ProfileText, BooleanTexts) {
  EXPECT_EQ(BoolText(true), u"true");
  EXPECT_EQ(BoolText(false), u"false");
  for (const char16_t* text : {u"true", u"TRUE", u"True"}) EXPECT_TRUE(ParseBoolText(text));
  // The whole text must match apart from case: the trailing space is not trimmed, and unrecognised
  // text reads as false.
  for (const char16_t* text : {u"1", u"yes", u"", u"true "}) EXPECT_FALSE(ParseBoolText(text));
}

TEST_F(EncodingProfileWriterTest, SaveFailsWithoutAPathOrAFolder) {
  EncodingProfile profile;
  EXPECT_EQ(profile.SaveToFile(), E_FAIL);
  // The parent folder does not exist, and a save does not create it.
  profile.SetPath(Utf8ToUtf16(File("missing/p.xml")));
  EXPECT_EQ(profile.SaveToFile(), E_FAIL);
}

TEST_F(EncodingProfileWriterTest, SaveReplacesTheFileAndKeepsItsMode) {
  const std::string path = File("p.xml");
  WriteBytes(path, "old");
  // Under a umask of 022 a new file would get 0644, so 0640 has to come from the file being
  // replaced.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EncodingProfile profile;
  profile.Reset();
  profile.SetPath(Utf8ToUtf16(path));
  ASSERT_EQ(profile.SaveToFile(), S_OK);
  EXPECT_EQ(ReadBytes(path), XmlBytes(profile));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1) << "no file left over";
}

TEST_F(EncodingProfileWriterTest, SaveThroughALinkReplacesTheFileItNames) {
  const std::string target = File("real.xml"), link = File("link.xml");
  WriteBytes(target, "old");
  fs::create_symlink(target, link);
  EncodingProfile profile;
  profile.Reset();
  profile.SetPath(Utf8ToUtf16(link));
  ASSERT_EQ(profile.SaveToFile(), S_OK);
  // Replacing the link itself with a regular file would also make the new bytes readable through
  // it, so the link is checked separately from its target.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), XmlBytes(profile));
}

// A file-size limit below the profile's size: the write fails part-way, as on a full disk.
TEST_F(EncodingProfileWriterTest, AFailedWriteLeavesThePreviousFileAsItWas) {
  const std::string path = File("startup.xml");
  const std::string previous = "previous profile bytes";
  WriteBytes(path, previous);
  // The size limit and the ignored signal apply to a whole process, and a lowered hard limit
  // cannot normally be raised again, so a child takes both.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal kills the process; ignored, the write fails with an error that
    // SaveToFile can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    EncodingProfile profile;
    FillEveryField(profile);
    profile.SetPath(Utf8ToUtf16(path));
    // _exit runs no destructors or exit handlers, so the child neither tears down the fixture nor
    // carries on as a second test run. The status is 0 only if the save returned E_FAIL.
    _exit(profile.SaveToFile() == E_FAIL ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reports E_FAIL";
  EXPECT_EQ(ReadBytes(path), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1) << "no file left over";
}

}  // namespace
