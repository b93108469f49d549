/*
 * Checks the readers of the program's XML configuration by running a separate probe program and
 * comparing the text it prints. Each case writes conf/config.xml into a program folder of its own,
 * starts the probe and reads one line per setting, in which the first number after most names
 * tells whether the setting was found. Running a real program lets the readers look for the file
 * from that program's folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/framework/testsupport/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

// What the probe prints when no usable file exists: every found flag is 0, yet the three built-in
// prefixes are still listed. The 77 differs from the 3 that an unusable count gives, which keeps
// the two cases apart.
const char kNothing[] =
    "filler 0 -1\nmaxstreams 0 77\nsync 0 1 0 -1 -1\nrtmp 0 0 -1 -1\nprefixes flv,mp4,raw\n";

// A program folder of its own with the probe in it; each case writes its own "conf/config.xml".
class ProgramConfigFileTest : public ::testing::Test {
 protected:
  // Writes the file and checks that it is well-formed XML (unless made not to be).
  void WriteConfig(const std::string& body, bool wellFormed = true) {
    program.WriteConfig("<?xml version=\"1.0\"?>\n" + body);
    if (wellFormed) {
      const fs::path file = root / "prog" / "conf" / "config.xml";
      // Needs xmllint on the search path. It guards the test data itself, so that a typing slip in
      // a body is not mistaken for a reader that finds nothing.
      EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << body;
    }
  }
  std::string Probe(const std::string& arguments = "") { return program.Run(arguments); }

  lvtest::ProgramFolder program{CONFIG_PROBE};
  // Taken from program, so it must be declared after it.
  const fs::path root = program.Root();
};

TEST_F(ProgramConfigFileTest, EveryReaderFindsItsPart) {
  WriteConfig(
      "<lumivex_config>\n"
      "  <filler><duration>500</duration></filler>\n"
      "  <mbrconfig>\n"
      "    <maxstreams>6</maxstreams>\n"
      "    <streamsynchronization><enable>true</enable>\n"
      "      <referencetime><month>4</month><year>2011</year></referencetime>\n"
      "    </streamsynchronization>\n"
      "  </mbrconfig>\n"
      "  <rtmpconfig><rtmpbuffercontrol><enable>true</enable>\n"
      "    <maxrtmpbuffersize>4096</maxrtmpbuffersize><maxrtmpbufferlength>30</maxrtmpbufferlength>\n"
      "  </rtmpbuffercontrol></rtmpconfig>\n"
      "  <allowedprefixes><PREFIX>MP3</PREFIX><prefix>FLV</prefix><other>wmv</other><Prefix>mp3</Prefix>"
      "<prefix>f4v</prefix></allowedprefixes>\n"
      "</lumivex_config>\n");
  // The duration of 500 is printed as 0.5. Of the prefixes, MP3 is added in lower case, FLV and
  // the second mp3 are dropped as duplicates, and the element named other is passed over, while
  // PREFIX and Prefix both count.
  EXPECT_EQ(Probe(),
            "filler 1 0.5\nmaxstreams 1 6\nsync 1 1 1 4 2011\nrtmp 1 1 4096 30\nprefixes flv,mp4,raw,mp3,f4v\n");
}

TEST_F(ProgramConfigFileTest, SwitchesNeedExactlyTrueAndSectionsStillCount) {
  WriteConfig(
      "<lumivex_config>\n"
      "  <filler><duration>-20</duration></filler>\n"
      "  <mbrconfig><streamsynchronization><enable>True</enable>\n"
      "    <referencetime><month>4</month></referencetime></streamsynchronization></mbrconfig>\n"
      "  <rtmpconfig><rtmpbuffercontrol><enable>True</enable><maxrtmpbuffersize>9</maxrtmpbuffersize>"
      "</rtmpbuffercontrol></rtmpconfig>\n"
      "</lumivex_config>\n");
  // A negative duration counts as not found. The other sections are found, but True does not
  // switch them on, and the month 4 and the size 9 come out as -1. The section without a
  // maxstreams element still gives 3 streams.
  EXPECT_EQ(Probe(), "filler 0 -1\nmaxstreams 1 3\nsync 1 0 0 -1 -1\nrtmp 1 0 -1 -1\nprefixes flv,mp4,raw\n");
}

TEST_F(ProgramConfigFileTest, StreamCountsThatAreNotAboveZeroGiveThree) {
  for (const char* text : {"0", "-1", "abc", ""}) {
    WriteConfig(std::string("<lumivex_config><mbrconfig><maxstreams>") + text +
                "</maxstreams></mbrconfig></lumivex_config>\n");
    // The line break is part of the searched text, so that a count such as 30 cannot pass for 3.
    EXPECT_NE(Probe().find("maxstreams 1 3\n"), std::string::npos) << text;
  }
  WriteConfig("<lumivex_config><mbrconfig><maxstreams>12abc</maxstreams></mbrconfig></lumivex_config>\n");
  EXPECT_NE(Probe().find("maxstreams 1 12\n"), std::string::npos) << "the leading digits count";
}

TEST_F(ProgramConfigFileTest, MissingWrongOrBrokenFilesReportNotFound) {
  EXPECT_EQ(Probe(), kNothing) << "no file";
  WriteConfig("<Lumivex_config><mbrconfig><maxstreams>6</maxstreams></mbrconfig>"
              "<allowedprefixes><prefix>mp3</prefix></allowedprefixes></Lumivex_config>\n");
  EXPECT_EQ(Probe(), kNothing) << "a root spelled with a capital";
  // The count of 6 stands complete before the unclosed filler element, yet it must not be used: a
  // file that does not parse is dropped as a whole. The false skips the xmllint check, which this
  // body would fail.
  WriteConfig("<lumivex_config><mbrconfig><maxstreams>6</maxstreams></mbrconfig>"
              "<allowedprefixes><prefix>mp3</prefix></allowedprefixes><filler>", false);
  EXPECT_EQ(Probe(), kNothing) << "malformed";
}

TEST_F(ProgramConfigFileTest, SupportAddressIsASettingWithTheCallersDefault) {
  const struct {
    const char* element;
    const char* answer;
  } cases[] = {{"<crashreport><supportaddress>help@example.org</supportaddress></crashreport>", "support 1 help@example.org\n"},
               {"<crashreport><supportaddress></supportaddress></crashreport>", "support 0 unchanged\n"},
               {"<crashreport/>", "support 0 unchanged\n"},
               {"", "support 0 unchanged\n"}};
  // An empty address is treated like a missing element: the flag is 0 and the caller's text stays
  // as it was.
  for (const auto& c : cases) {
    WriteConfig(std::string("<lumivex_config>") + c.element + "</lumivex_config>\n");
    EXPECT_EQ(Probe("support"), c.answer) << c.element;
  }
}

TEST_F(ProgramConfigFileTest, TheDebugLogsReadTheSameFile) {
  fs::create_directories(root / "logs");
  WriteConfig("<lumivex_config>\n  <logs><enable>true</enable><path>" + (root / "logs").string() +
              "</path></logs>\n  <mbrconfig><maxstreams>5</maxstreams></mbrconfig>\n</lumivex_config>\n");
  const std::string out = Probe("log");
  EXPECT_NE(out.find("maxstreams 1 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("log 1\n"), std::string::npos) << out;
  bool written = false;
  // The search goes through subfolders as well, so the test does not depend on where below the
  // configured folder the log is placed.
  for (const auto& entry : fs::recursive_directory_iterator(root / "logs"))
    written |= entry.path().filename() == "probe.txt";
  EXPECT_TRUE(written);
}

}  // namespace
