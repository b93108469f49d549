// An FLV whose onMetaData comes from our metadata array and AMF0 writers, written through the file
// stream as the FLV writer does, and read by ffprobe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/framework/Amf0Writer.h"
#include "media/framework/ByteOrder.h"
#include "media/framework/CEcmaArray.h"
#include "media/framework/CFileStream.h"

using RyxFlvSDK::CEcmaArray;
using RyxFlvSDK::CFileStream;

namespace {

// The ASSERT macros need a function that returns void, and a failure leaves only this helper, not
// the test that called it.
void Put(CFileStream& file, const uint8_t* bytes, size_t n) {
  ULONG written = 0;
  ASSERT_EQ(file.Write(bytes, ULONG(n), &written), S_OK);
  ASSERT_EQ(written, n);
}

// Tag header: type, 24-bit size, 24-bit time stamp and its high byte, 24-bit stream id 0.
void PutTagHeader(CFileStream& file, uint8_t type, uint32_t size) {
  uint8_t h[11] = {type};
  // Shifting by 8 moves the 24-bit size into the first three of the four bytes written. A size of
  // 4411 is 0x00113B, which is stored as 00 11 3B 00; the last 00 lands in h[4] and isn't sent,
  // since only four bytes of h go out.
  WriteUInt32BE(size << 8, h, 1);
  Put(file, h, 4);
  const uint8_t rest[7] = {};
  Put(file, rest, 7);
}

void PutPreviousTagSize(CFileStream& file, uint32_t size) {
  uint8_t b[4];
  WriteUInt32BE(size, b, 0);
  Put(file, b, 4);
}

// Returns an empty string when the command can't be started, so the searches in the test then fail
// instead of passing.
std::string Output(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(CEcmaArrayPeerTest, FfprobeReadsOurOnMetaData) {
  auto* meta = new CEcmaArray;
  meta->AddRef();
  meta->SetNumber("duration", 12.5);
  meta->AddString("author", "Fish & Chips");
  meta->SetNumber("Custom", 42);
  meta->SetBoolean("live", 1);
  auto* inner = new CEcmaArray;
  inner->AddRef();
  inner->AddString("inner", "x");
  meta->SetArray("nested", inner);
  // SetArray stored a copy, so the inner array can go before the outer one is serialised.
  inner->Release();

  const auto path = std::filesystem::temp_directory_path() / ("lv_ecma_peer_" + std::to_string(getpid()) + ".flv");
  const std::string p = path.string();
  const std::u16string wide(p.begin(), p.end());
  {
    CFileStream file;
    ASSERT_EQ(file.Open(wide.c_str(), u"wb"), S_OK);
    const uint8_t header[9] = {'F', 'L', 'V', 1, 0x04, 0, 0, 0, 9};  // audio present
    Put(file, header, sizeof header);
    PutPreviousTagSize(file, 0);

    uint8_t name[16];
    const size_t nameSize = WriteAmfString("onMetaData", name, 0);
    // The tag header goes out before its body, so the size has to be known in advance and must
    // equal what Serialize then writes.
    const uint32_t bodySize = uint32_t(nameSize) + meta->GetSerializedSize();
    PutTagHeader(file, 18, bodySize);
    Put(file, name, nameSize);
    ASSERT_EQ(meta->Serialize(&file), S_OK);
    // The trailing size counts the 11-byte tag header as well as the body.
    PutPreviousTagSize(file, 11 + bodySize);

    // One audio tag (PCM, 44.1 kHz, 16-bit, mono) so that the file has a stream.
    std::vector<uint8_t> audio(1 + 4410, 0);
    audio[0] = 0x3E;
    PutTagHeader(file, 8, uint32_t(audio.size()));
    Put(file, audio.data(), audio.size());
    PutPreviousTagSize(file, uint32_t(11 + audio.size()));
  }
  meta->Release();

  const std::string out =
      Output("ffprobe -hide_banner -v error -show_entries format=duration:format_tags -of default=nw=1 " + p);
  std::filesystem::remove(path);
  // The audio holds 4410 bytes, or 2205 samples of 16 bits, which is 0.05 seconds at 44.1 kHz. A
  // duration of 12.5 can therefore come only from the metadata.
  EXPECT_NE(out.find("duration=12.500000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:author=Fish & Chips\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:Custom=42\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:live=true\n"), std::string::npos) << out;
  // ffprobe lists the nested array's entry under its own name, without the name "nested".
  EXPECT_NE(out.find("TAG:inner=x\n"), std::string::npos) << out;
}

}  // namespace
