// Archive files through the output manager on the FLV and F4V writers, read back with ffprobe and ffmpeg:
// chunk files by size and by duration (each decodes on its own from a key frame with its
// decoder configuration, with an onMetaData duration that matches), unique chunk names, a base
// name the format cannot chunk, an existing path, a path where no file can be made, the file
// state, and a file never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

#include "media/framework/CEcmaArray.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/WideString.h"
#include "publish/output/COutputManager.h"
#include "publish/output/tests/EngineSink.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RecordingProbe.h"

namespace publish {
namespace {

using publishtest::CommandOutput;
using publishtest::FlvFixture;
using publishtest::FlvTag;
using RyxFlvSDK::tPacket;

// A recording format: its CreateFile number and its file name extension.
struct Format {
  int32_t number;
  const char* extension;
};
void PrintTo(const Format& format, std::ostream* out) { *out << format.extension; }

class FileAdapterTest : public testing::TestWithParam<Format> {
 protected:
  static void SetUpTestSuite() {
    fixtureFolder = publishtest::MakeTempFolder("lv_file_fixture_");
    fixture = new FlvFixture;
    ASSERT_TRUE(fixture->make(fixtureFolder, 8, 2000));
  }
  static void TearDownTestSuite() {
    delete fixture;
    publishtest::RemoveFolder(fixtureFolder);
  }
  void SetUp() override {
    folder = publishtest::MakeTempFolder("lv_file_adapter_");
    ASSERT_TRUE(manager.CreateChannel(handler, channel));
    metadata->SetNumber("width", 320);
    metadata->AddString("title", "fixture");
    info.videoPresent = true;
    info.videoCodec = 7;
    info.width = 320;
    info.height = 240;
    info.frameRate = 25;
    info.audioPresent = true;
    info.audioCodec = 10;
  }
  void TearDown() override { publishtest::RemoveFolder(folder); }

  // The base name with this run's extension.
  static std::string named(const std::string& stem) { return stem + "." + GetParam().extension; }
  HRESULT create(const std::string& name, int32_t maxSizeMB, int32_t maxSeconds, int32_t& fileId) {
    int32_t format = GetParam().number;
    const HRESULT result = manager.CreateFile(Utf8ToUtf16(folder + "/" + name), format, info, fileId, channel,
                                              maxSizeMB, maxSeconds);
    if (SUCCEEDED(result)) manager.SetChannelMetadata(channel, metadata.get());
    return result;
  }
  // The fixture's media as the multiplexer delivers it.
  void feed() {
    for (const FlvTag& tag : fixture->tags()) {
      if (tag.type != 8 && tag.type != 9) continue;
      const bool video = tag.type == 9;
      tPacket packet{video ? tPacket::kVideo : tPacket::kAudio, video ? 1 : 5, tag.body.data(),
                     int32_t(tag.body.size()), tag.timestamp};
      (*handler)(packet);
    }
  }
  std::vector<std::string> filesIn() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }

  static inline std::string fixtureFolder;
  static inline FlvFixture* fixture = nullptr;
  std::string folder;
  EngineSink engine;
  COutputManager manager{&engine};
  std::unique_ptr<RyxFlvMux::PacketHandler> handler;
  int32_t channel = 0;
  ComPtr<RyxPyrel::IEcmaArray> metadata{new RyxFlvSDK::CEcmaArray};
  FileInfo info{};
};

TEST_P(FileAdapterTest, ChunksBySizeAndByDurationDecodeOnTheirOwn) {
  struct Case {
    const char* label;
    int32_t maxSizeMB, maxSeconds;
    size_t minimumChunks;
  };
  for (const Case& c : {Case{"1 MB", 1, 0, 2}, Case{"2 s", 0, 2, 3}}) {
    SCOPED_TRACE(c.label);
    publishtest::RemoveFolder(folder);
    std::filesystem::create_directories(folder);
    const size_t logged = engine.lines().size();
    int32_t fileId = 0;
    const std::string base = named("rec");
    ASSERT_EQ(create(base, c.maxSizeMB, c.maxSeconds, fileId), S_OK);
    EXPECT_EQ(manager.GetFileState(Utf8ToUtf16(path(base))), 2) << "nothing open before the first packet";
    feed();
    EXPECT_EQ(manager.GetFileState(Utf8ToUtf16(path(base))), 1) << "a chunk of the recording is open";
    ASSERT_EQ(manager.DestroyFileAdapter(fileId), S_OK);
    EXPECT_EQ(manager.GetFileState(Utf8ToUtf16(path(base))), 2);

    const std::vector<std::string> files = filesIn();
    ASSERT_GE(files.size(), c.minimumChunks);
    const std::regex chunkName(R"(rec\.\d{8}_\d{6}(_\d+)?\.)" + std::string(GetParam().extension));
    for (const std::string& name : files) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(name == base || std::regex_match(name, chunkName));
      const std::string packets = CommandOutput("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" +
                                                path(name) + "' | head -1");
      EXPECT_EQ(packets.substr(0, 1), "K") << "starts with a key frame";
      std::string output;
      EXPECT_TRUE(publishtest::DecodesCleanly(path(name), &output)) << output;
      const std::vector<std::string> read = publishtest::FfprobePackets(path(name));
      double first = -1, last = 0;
      for (const std::string& line : read) {
        if (line.rfind("video,", 0) != 0) continue;
        const double pts = std::stod(line.substr(6)) / 1000;
        if (first < 0) first = pts;
        last = pts;
      }
      const std::string probed =
          CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path(name) + "'");
      ASSERT_FALSE(probed.empty());
      const double duration = std::stod(probed);
      EXPECT_NEAR(duration, last - first, 0.1) << "onMetaData's duration";
    }
    const std::vector<std::string> lines = engine.lines();
    EXPECT_EQ(size_t(std::count_if(lines.begin() + long(logged), lines.end(),
                                   [](const std::string& l) { return l.rfind("New chunk file ", 0) == 0; })),
              files.size() - 1);
  }
}

TEST_P(FileAdapterTest, AnUpperCaseExtensionStopsAtTheFirstRollOver) {
  std::string base = named("rec");
  std::transform(base.begin() + 4, base.end(), base.begin() + 4, [](char c) { return char(std::toupper(c)); });
  int32_t fileId = 0;
  ASSERT_EQ(create(base, 0, 2, fileId), S_OK);
  feed();
  manager.DestroyFileAdapter(fileId);
  EXPECT_EQ(filesIn(), std::vector<std::string>{base});
  std::string output;
  EXPECT_TRUE(publishtest::DecodesCleanly(path(base), &output)) << "the first file is complete: " << output;
  const std::vector<std::string> lines = engine.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Error creating new chunk file for original file " + path(base) +
                          ". From now, No data would be written for this channel to file."),
            lines.end());
}

TEST_P(FileAdapterTest, ExistingPathsAndFilesNeverWritten) {
  const std::string taken = named("taken");
  std::ofstream(path(taken)) << "x";
  int32_t fileId = 0;
  EXPECT_EQ(create(taken, 0, 0, fileId), E_FAIL);
  int32_t format = 3;
  EXPECT_EQ(manager.CreateFile(Utf8ToUtf16(path(named("other"))), format, info, fileId, channel, 0, 0), E_FAIL)
      << "no such format";
  format = GetParam().number;
  EXPECT_EQ(manager.CreateFile(Utf8ToUtf16(path(named("none"))), format, info, fileId, channel + 7, 0, 0), E_FAIL)
      << "no such channel";
  feed();
  EXPECT_EQ(std::filesystem::file_size(path(taken)), 1u) << "nothing was bound";

  ASSERT_EQ(create(named("unused"), 0, 0, fileId), S_OK);
  EXPECT_EQ(manager.DestroyFileAdapter(fileId), S_OK);
  EXPECT_EQ(manager.DestroyFileAdapter(fileId), E_FAIL);
  EXPECT_EQ(filesIn(), std::vector<std::string>{taken});
  EXPECT_TRUE(engine.lines().empty());
}

// A path where no file can be made is refused when the recording is set up, with the line that
// names it, instead of a recording that writes nothing once the packets flow.
TEST_P(FileAdapterTest, PathsWhereNoFileCanBeMadeAreRefusedAtOnce) {
  std::ofstream(path("plain")) << "x";
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a folder that does not exist", path("missing/" + named("rec"))},
      {"a file where the folder should be", path("plain/" + named("rec"))},
      {"a folder no one may write to", "/proc/" + named("rec")},
  };
  for (const auto& c : cases) {
    int32_t format = GetParam().number;
    int32_t fileId = 0;
    EXPECT_EQ(manager.CreateFile(Utf8ToUtf16(c.file), format, info, fileId, channel, 0, 0), E_FAIL) << c.what;
    const std::vector<std::string> lines = engine.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error creating file " + c.file), 1) << c.what;
  }
  feed();
  EXPECT_EQ(filesIn(), std::vector<std::string>{"plain"});
}

// What a recording holds on disk while it is written is a readable file: a session killed at
// that moment leaves both streams and no others, every packet decoding, and an FLV file its
// onMetaData. Closing it later changes an FLV file only inside that metadata tag.
TEST_P(FileAdapterTest, ARecordingCutOffWhileWrittenReadsAsItStands) {
  int32_t fileId = 0;
  const std::string base = named("cut");
  ASSERT_EQ(create(base, 0, 0, fileId), S_OK);
  feed();
  const std::string cut = path(named("killed"));
  std::filesystem::copy_file(path(base), cut);

  EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + cut + "' | sort"),
            "audio\nvideo\n");
  std::string output;
  EXPECT_TRUE(publishtest::DecodesCleanly(cut, &output)) << output;
  const std::vector<std::string> packets = publishtest::FfprobePackets(cut);
  const auto video = std::count_if(packets.begin(), packets.end(), [](const std::string& p) { return p.rfind("video,", 0) == 0; });
  // All but the last few frames, which a writer may still hold.
  EXPECT_GE(video, 8 * 25 - 12) << "of 8 s at 25 frames per second";
  const bool flv = std::string(GetParam().extension) == "flv";
  if (flv) {
    EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries format_tags=title -of csv=p=0 '" + cut + "'"), "fixture\n");
  }

  ASSERT_EQ(manager.DestroyFileAdapter(fileId), S_OK);
  if (!flv) return;
  std::ifstream cutIn(cut, std::ios::binary), closedIn(path(base), std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(cutIn)), {});
  const std::string after((std::istreambuf_iterator<char>(closedIn)), {});
  ASSERT_EQ(before.size(), after.size());
  // The metadata tag follows the 13 bytes of the header; its body size is in bytes 14 to 16.
  const std::size_t tagEnd = 13 + 11 + (uint8_t(before[14]) << 16 | uint8_t(before[15]) << 8 | uint8_t(before[16])) + 4;
  EXPECT_EQ(before.substr(0, 24), after.substr(0, 24));
  EXPECT_EQ(before.substr(tagEnd), after.substr(tagEnd));
  EXPECT_NE(before.substr(24, tagEnd - 24), after.substr(24, tagEnd - 24)) << "the final duration is in";
}

INSTANTIATE_TEST_SUITE_P(Formats, FileAdapterTest, testing::Values(Format{1, "flv"}, Format{2, "f4v"}),
                         [](const testing::TestParamInfo<Format>& format) { return std::string(format.param.extension); });

}  // namespace
}  // namespace publish
