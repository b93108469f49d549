// The onMetaData of an FLV that ffmpeg writes, read back by our AMF0 readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "media/framework/Amf0Reader.h"

namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened yields an empty vector,
// which the size check in the test catches.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Amf0ReaderPeerTest, ReadsTheOnMetaDataThatFfmpegWrites) {
  // The process id in the name keeps parallel runs from sharing the directory.
  const auto dir = std::filesystem::temp_directory_path() / ("lv_amf0_peer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto flv = dir / "meta.flv";
  // The shell runs this line, so the title is in single quotes; a bare & would split the command.
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y "
      "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 "
      "-t 1 -c:v flv -c:a aac -ac 2 -metadata title='Fish & Chips' " +
      flv.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<uint8_t> file = ReadFile(flv);
  // The file is already in memory, and the rest of the test needs only those bytes.
  std::filesystem::remove_all(dir);

  // FLV header (9 bytes), first previous-tag size (4), then the script tag's 11-byte header.
  ASSERT_GT(file.size(), 24u);
  ASSERT_EQ(file[13], 18) << "first tag is script data";
  // The body size is a 24-bit big-endian number in bytes 14 to 16. The tag starts at 13, so its
  // body starts at 13 + 11 = 24.
  const size_t bodySize = (size_t(file[14]) << 16) | (size_t(file[15]) << 8) | file[16];
  ASSERT_LE(24 + bodySize, file.size());
  const uint8_t* cursor = file.data() + 24;
  size_t remaining = bodySize;

  AmfValue name, array;
  ASSERT_TRUE(ReadAmfValue(cursor, remaining, name));
  EXPECT_EQ(name.type, AMF0_STRING);
  EXPECT_EQ(name.string, "onMetaData");
  ASSERT_TRUE(ReadAmfValue(cursor, remaining, array));
  EXPECT_EQ(array.type, AMF0_ECMA_ARRAY);
  // Nothing is left over, so the reader also consumed the array's end marker.
  EXPECT_EQ(remaining, 0u);

  std::map<std::string, const AmfValue*> byName;
  // The map points into array, which must stay unchanged while the map is used.
  for (const auto& p : array.properties) byName[p.name] = &p.value;
  for (const char* key : {"duration", "width", "height", "framerate", "videocodecid", "audiosamplerate", "audiocodecid",
                          "stereo", "title", "encoder", "filesize"})
    ASSERT_TRUE(byName.count(key)) << key;
  EXPECT_EQ(byName["width"]->number, 320);
  EXPECT_EQ(byName["height"]->number, 240);
  EXPECT_EQ(byName["framerate"]->number, 25);
  EXPECT_EQ(byName["videocodecid"]->number, 2) << "Sorenson H.263";
  EXPECT_EQ(byName["audiocodecid"]->number, 10) << "AAC";
  EXPECT_EQ(byName["audiosamplerate"]->number, 44100);
  EXPECT_EQ(byName["stereo"]->type, AMF0_BOOLEAN);
  EXPECT_EQ(byName["stereo"]->boolean, 1);
  EXPECT_EQ(byName["title"]->string, "Fish & Chips");
  // rfind with position 0 matches only at the start, so any Lavf version passes.
  EXPECT_EQ(byName["encoder"]->string.rfind("Lavf", 0), 0u);
  EXPECT_NEAR(byName["duration"]->number, 1.0, 0.1);
  EXPECT_EQ(byName["filesize"]->number, double(file.size()));
}

}  // namespace
