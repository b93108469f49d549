// The archive files in a folder of the test: the rename of an existing file, the format and the
// file description per codec pair, and the files of the real output manager.
#include "engine/ArchiveFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>  // symlink

#include <filesystem>
#include <fstream>

#include "engine/tests/EngineServiceTest.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

namespace fs = std::filesystem;

// Channel code 3 stands for two channels in the file description, as the format test below checks.
CaptureSettings Settings(bool video, WORD videoCodec, bool audio, WORD audioCodec) {
  CaptureSettings config;
  config.videoEnabled = video;
  config.videoinfo.videoCodec = videoCodec;
  config.videoinfo.frameRate = 25;
  config.audioEnabled = audio;
  config.audioCodec = audioCodec;
  config.channels = 3;
  config.sampleRate = 44100;
  config.audioBitrate = 64;
  return config;
}

TEST(ArchiveFormat, FormatAndDescriptionPerCodecPair) {
  struct Case {
    const char* what;
    CaptureSettings config;
    int32_t format;
    int32_t videoCodec, audioCodec;
  };
  // The codec numbers of the settings differ from those of the description: AAC and HE-AAC, 3 and
  // 4 here, both become 5. In the "neither" row both codecs are set but switched off, so they must
  // come out as 0 and the format falls to 1.
  const Case cases[] = {
      {"H.264 with AAC", Settings(true, 2, true, 3), 2, 1, 5},
      {"VP6 with MP3", Settings(true, 1, true, 1), 1, 2, 4},
      {"VP6 with Nellymoser", Settings(true, 1, true, 2), 1, 2, 3},
      {"unknown video codec", Settings(true, 5, false, 0), 3, 0, 0},
      {"audio-only MP3", Settings(false, 0, true, 1), 1, 0, 4},
      {"audio-only Nellymoser", Settings(false, 0, true, 2), 1, 0, 3},
      {"audio-only AAC", Settings(false, 0, true, 3), 2, 0, 5},
      {"audio-only HE-AAC", Settings(false, 0, true, 4), 2, 0, 5},
      {"audio-only unknown codec", Settings(false, 0, true, 9), 3, 0, 0},
      {"neither", Settings(false, 1, false, 3), 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VDCore::GetFileFormat(c.config), c.format) << c.what;
    const FileInfo info = VDCore::MakeFileInfo(c.config, 640, 360);
    EXPECT_EQ(info.videoPresent, c.config.videoEnabled) << c.what;
    EXPECT_EQ(info.videoCodec, c.videoCodec) << c.what;
    // 640 by 360 is passed in for every case, so a description without video has to drop the size
    // it was given.
    EXPECT_EQ(info.width, c.config.videoEnabled ? 640u : 0u) << c.what;
    EXPECT_EQ(info.height, c.config.videoEnabled ? 360u : 0u) << c.what;
    EXPECT_EQ(info.frameRate, c.config.videoEnabled ? 25.0 : 0.0) << c.what;
    EXPECT_EQ(info.audioPresent, c.config.audioEnabled) << c.what;
    EXPECT_EQ(info.audioCodec, c.audioCodec) << c.what;
    EXPECT_EQ(info.sampleRate, c.config.audioEnabled ? 44100 : 0) << c.what;
    EXPECT_EQ(info.channels, c.config.audioEnabled ? 2 : 0) << c.what;
    EXPECT_EQ(info.audioBitrate, c.config.audioEnabled ? 64 : 0) << c.what;
  }
  // The count is mapped and not copied: code 1 gives 1, code 3 gave 2 above, and the unknown code
  // 7 gives 0.
  CaptureSettings mono = Settings(false, 0, true, 3);
  mono.channels = 1;
  EXPECT_EQ(VDCore::MakeFileInfo(mono, 0, 0).channels, 1);
  mono.channels = 7;
  EXPECT_EQ(VDCore::MakeFileInfo(mono, 0, 0).channels, 0);
}

class ArchiveFilesTest : public EngineServiceTest {
 public:
  ArchiveFilesTest() : folder(MakeTestFolder("enginearchive")) {}
  ~ArchiveFilesTest() override { fs::remove_all(folder); }

  std::u16string Path(const std::string& name) {
    const std::string path = folder + "/" + name;
    // Widens byte by byte, which is right for ASCII paths only.
    return {path.begin(), path.end()};
  }
  void Plant(const std::string& name, const std::string& content) {
    // Lets a case name a subfolder, such as "x.flv/show.flv", without creating it first.
    fs::create_directories(fs::path(folder + "/" + name).parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the code under test looks for the file.
    std::ofstream(folder + "/" + name) << content;
  }
  std::string Content(const std::string& name) {
    // A missing file reads as an empty string, so comparing with planted text also proves that the
    // file exists.
    std::ifstream in(folder + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int32_t NewChannel() {
    int32_t channel = 0;
    // CreateChannel fills the empty slot just added to `handlers`. The index for SendPackets is
    // thus the order of the NewChannel calls, starting at 0, and not the channel number.
    EXPECT_TRUE(output.CreateChannel(handlers.emplace_back(), channel));
    return channel;
  }
  // Two packets of silent PCM through the channel; the first opens the channel's file.
  void SendPackets(size_t handler) {
    // One leading byte plus 400 zero bytes of samples.
    std::vector<uint8_t> body(401, 0);
    body[0] = 0x3F;
    for (uint32_t time : {0u, 10u}) {
      RyxFlvSDK::tPacket packet{RyxFlvSDK::tPacket::kAudio, 1, body.data(), int32_t(body.size()), time};
      (*handlers[handler])(packet);
    }
  }

  std::string folder;
  // VP6 with MP3, which is format 1 in the table above and goes with the ".flv" names used here.
  CaptureSettings config = Settings(true, 1, true, 1);
  publish::COutputManager output{&Engine()};
  std::vector<std::unique_ptr<RyxFlvMux::PacketHandler>> handlers;
  // Declared last because it is built from `output` and `config`, which must exist before it and
  // outlive it. It sees later changes to `config`, on which AnUnknownFormatFailsWithItsLine
  // relies.
  VDCore::ArchiveFiles files{Engine(), output, config};
};

TEST_F(ArchiveFilesTest, AnExistingFileMovesToTheFirstFreeNumber) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::string name, movedTo;
  };
  const Case cases[] = {
      {"next free number", {"show.flv", "show.0.flv"}, "show.flv", "show.1.flv"},
      {"case-blind extension", {"Show.FLV"}, "Show.FLV", "Show.0.FLV"},
      {"the first extension of the name", {"a.flv.flv"}, "a.flv.flv", "a.0.flv.flv"},
      {"a folder named like the extension", {"x.flv/show.flv"}, "x.flv/show.flv", "x.flv/show.0.flv"},
  };
  for (const Case& c : cases) {
    sink.Clear();
    // Each file holds its own name, so the content tells which one was moved. In the first case
    // "show.1.flv" must contain "show.flv", while "show.0.flv" was there already and is passed
    // over.
    for (const std::string& name : c.existing) Plant(name, name);
    ASSERT_EQ(files.RenameFileIfExist(Path(c.name)), S_OK) << c.what;
    EXPECT_FALSE(fs::exists(folder + "/" + c.name)) << c.what;
    EXPECT_EQ(Content(c.movedTo), c.name) << c.what;
    // Lines are compared as a whole list, so the rename must log exactly once. This is why the
    // sink is cleared for each case.
    EXPECT_EQ(Lines(u"DisplayLog"),
              std::vector<std::u16string>{u"Renaming existing file from " + Path(c.name) + u" to " + Path(c.movedTo)})
        << c.what;
    // The cases share a folder, and a leftover numbered file would shift the next free number.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
}

TEST_F(ArchiveFilesTest, NoFileNothingToMove) {
  EXPECT_EQ(files.RenameFileIfExist(Path("new.flv")), S_OK);
  EXPECT_TRUE(sink.Events().empty());
}

TEST_F(ArchiveFilesTest, ANameTakenAfterTheCheckIsNeverOverwritten) {
  Plant("show.flv", "old");
  // A dangling link looks free to the existence check, but the name is taken.
  ASSERT_EQ(symlink((folder + "/nowhere").c_str(), (folder + "/show.0.flv").c_str()), 0);
  ASSERT_EQ(files.RenameFileIfExist(Path("show.flv")), S_OK);
  // is_symlink looks at the link itself and not at its absent target, so this fails if the move
  // replaced the link.
  EXPECT_TRUE(fs::is_symlink(folder + "/show.0.flv"));
  EXPECT_EQ(Content("show.1.flv"), "old");
}

TEST_F(ArchiveFilesTest, ANameWithoutTheExtensionFails) {
  Plant("show.mp4", "old");
  const int32_t channel = NewChannel();
  // The rename step fails because ".flv" does not occur in the name. CreateNewFile must stop
  // there: the old file stays and no entry is added.
  EXPECT_EQ(files.CreateNewFile(Path("show.mp4"), channel, 0, 0, 320, 240), E_FAIL);
  EXPECT_EQ(Lines(u"FileLog"), std::vector<std::u16string>{u"Failed with error 80004005:RenameFileIfExist(strFileName)"});
  EXPECT_TRUE(Lines(u"DisplayLog").empty());
  EXPECT_EQ(Content("show.mp4"), "old");
  EXPECT_TRUE(files.Files().empty());
}

TEST_F(ArchiveFilesTest, AnUnknownFormatFailsWithItsLine) {
  Plant("show.flv", "old");
  // Changes the settings after `files` was built. Video codec 9 is unknown like the 5 in the
  // format table, so no extension can be chosen and the existing file is left alone.
  config.videoinfo.videoCodec = 9;
  EXPECT_EQ(files.RenameFileIfExist(Path("show.flv")), E_FAIL);
  EXPECT_EQ(Lines(u"DisplayLog"), std::vector<std::u16string>{u"Unknown file format."});
  EXPECT_EQ(Content("show.flv"), "old");
}

TEST_F(ArchiveFilesTest, TheOutputManagerMakesTheFilesAndTheTableKeepsThem) {
  Plant("one.flv", "old");
  const int32_t first = NewChannel(), second = NewChannel();
  ASSERT_EQ(files.CreateNewFile(Path("one.flv"), first, 0, 0, 320, 240), S_OK);
  ASSERT_EQ(files.CreateNewFile(Path("two.flv"), second, 5, 60, 640, 480), S_OK);
  EXPECT_EQ(Content("one.0.flv"), "old");
  ASSERT_EQ(files.Files().size(), 2u);
  // The table is ordered by file ID and the second file has the larger one, so the last entry is
  // "two.flv".
  const VDCore::ArchiveFileEntry& entry = files.Files().rbegin()->second;
  EXPECT_EQ(entry.strFileName, Path("two.flv"));
  EXPECT_EQ(entry.chID, second);
  EXPECT_EQ(entry.width, 640);
  EXPECT_EQ(entry.height, 480);
  // Channel files open with their first packet, so without these calls there would be nothing for
  // ffprobe to read below.
  SendPackets(0);
  SendPackets(1);
  // An ID that is not in the table is no error and removes nothing, whereas closing all files of
  // an empty table is one, as checked further down.
  EXPECT_EQ(files.CloseFile(999), S_OK);
  EXPECT_EQ(files.Files().size(), 2u);
  EXPECT_EQ(files.CloseFile(files.Files().begin()->first), S_OK);
  EXPECT_EQ(files.Files().size(), 1u);
  EXPECT_EQ(files.CloseAllFiles(), S_OK);
  EXPECT_TRUE(files.Files().empty());
  EXPECT_EQ(files.CloseAllFiles(), E_FAIL);  // nothing left to close
  for (const char* name : {"one.flv", "two.flv"}) {
    std::string probe;
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + folder + "/" + name, &probe),
              0)
        << name << ": " << probe;
    // The settings say VP6 and MP3, but the stream found is the PCM that was sent: the packets
    // decide what the file contains.
    EXPECT_EQ(probe, "pcm_s16le\n") << name;
  }
}

TEST_F(ArchiveFilesTest, AMissingChannelMakesNoFile) {
  // No "show.flv" exists, so the rename step passes and the failure comes from the output manager,
  // which knows no channel 42.
  EXPECT_EQ(files.CreateNewFile(Path("show.flv"), 42, 0, 0, 320, 240), E_FAIL);
  // The log line spells out the failed call with its argument names, so a change to that text
  // breaks this comparison.
  EXPECT_EQ(Lines(u"FileLog"),
            std::vector<std::u16string>{u"Failed with error 80004005:m_OutputManager.CreateFileW(strFileName,fileFormat,"
                                        u"fileinfo,fileID,chID, maxSize, maxDuration)"});
  EXPECT_TRUE(files.Files().empty());
}

TEST_F(ArchiveFilesTest, AnEntryThatCannotBeClosedEndsCloseAllFiles) {
  const int32_t channel = NewChannel();
  ASSERT_EQ(files.CreateNewFile(Path("show.flv"), channel, 0, 0, 320, 240), S_OK);
  // Its adapter is gone behind the table's back.
  ASSERT_EQ(output.DestroyFileAdapter(files.Files().begin()->first), S_OK);
  // Drops what the setup logged, so that only the line from CloseAllFiles is compared.
  sink.Clear();
  EXPECT_EQ(files.CloseAllFiles(), E_FAIL);
  // The entry is removed although its file could not be closed, so a second attempt would find an
  // empty table.
  EXPECT_TRUE(files.Files().empty());
  EXPECT_EQ(Lines(u"DisplayLog"), std::vector<std::u16string>{u"Unable to close file " + Path("show.flv") + u"."});
}

}  // namespace
}  // namespace lvtest
