// The FLV file layout the writer produces, byte by byte.
#include "media/filewriters/FlvFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/filewriters/FlvFileWriterFactory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test gets a folder of its own, named after the process and the test. The factory is
// declared before the writer, because members are initialised in that order and the writer comes
// from the factory.
class FlvFileWriterTest : public ::testing::Test {
 public:
  FlvFileWriterTest() {
    folder = fs::temp_directory_path() / ("flvwriter_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  ~FlvFileWriterTest() override {
    factory.DestroyWriter(writer);
    fs::remove_all(folder);
  }

  // The ASSERT macros need a void function, and a failure here only leaves this helper: the
  // calling test runs on. The path is widened character by character, which holds for ASCII paths.
  void OpenFile(const std::string& name, bool video = true, bool audio = true) {
    path = folder / name;
    const std::string text = path.string();
    ASSERT_EQ(writer->Open(std::u16string(text.begin(), text.end()).c_str()), S_OK);
    FileInfo info{};
    info.videoPresent = video;
    info.audioPresent = audio;
    ASSERT_EQ(writer->Configure(&info), S_OK);
  }
  // Reads the file through a second stream, often while the writer still has it open, so the size
  // checks also show that a packet's bytes have reached the file when the call returns.
  Bytes Contents() {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The tests below show the kinds: 1 gives an audio tag (8), 2 video (9), 3 script data (18), 4
  // is final metadata and 6 its placeholder; 5 is refused.
  HRESULT Write(int32_t kind, const Bytes& body, uint32_t timestamp) {
    return writer->WritePacket(kind, 0, body.data(), uint32_t(body.size()), timestamp);
  }

  fs::path folder, path;
  FlvFileWriterFactory factory;
  IFileWriter* writer = factory.CreateWriter();
};

TEST_F(FlvFileWriterTest, HeaderFlagsFollowThePresentStreams) {
  const struct {
    bool video, audio;
    uint8_t flags;
  } cases[] = {{true, true, 0x05}, {true, false, 0x01}, {false, true, 0x04}, {false, false, 0x00}};
  for (const auto& c : cases) {
    OpenFile("header.flv", c.video, c.audio);
    // The packet is audio in every round, even where only video is announced, so the flags must
    // come from Configure. Bit 0 stands for video and bit 2 for audio: both give 0x05.
    ASSERT_EQ(Write(1, {0xAF, 1, 2}, 0), S_OK);
    writer->Close();
    const Bytes file = Contents();
    ASSERT_GE(file.size(), 13u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13),
              (Bytes{0x46, 0x4C, 0x56, 0x01, c.flags, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}));
  }
}

TEST_F(FlvFileWriterTest, TagsCarryTheirSizesAndTimesRelativeToTheFirstPacket) {
  OpenFile("tags.flv");
  ASSERT_EQ(Write(3, {0x02, 0x00, 0x01, 'x'}, 500), S_OK);
  ASSERT_EQ(Write(2, {0x12, 9}, 1000), S_OK);
  // Less the first time, 1000, this is 0x01000005: the low 24 bits go out as 0, 0, 5 and the top
  // byte, 1, follows them.
  ASSERT_EQ(Write(1, {0x2F, 7, 7}, 1000 + (1u << 24) + 5), S_OK);
  EXPECT_EQ(writer->GetDuration(), double((1u << 24) + 5) / 1000.0);
  writer->Close();
  const Bytes file = Contents();
  const Bytes expected{
      0x46, 0x4C, 0x56, 0x01, 0x05, 0, 0, 0, 9, 0, 0, 0, 0,
      // script data before any audio or video: stamped against the first time left (0)
      18, 0, 0, 4, 0, 0x01, 0xF4, 0, 0, 0, 0, 0x02, 0x00, 0x01, 'x', 0, 0, 0, 15,
      9, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x12, 9, 0, 0, 0, 13,
      8, 0, 0, 3, 0, 0, 5, 1, 0, 0, 0, 0x2F, 7, 7, 0, 0, 0, 14};
  EXPECT_EQ(file, expected);
  // Each call counts the bytes it added plus one.
  EXPECT_EQ(writer->GetBytesWritten(), 13u + (19 + 1) + (17 + 1) + (18 + 1));
}

TEST_F(FlvFileWriterTest, UnknownKindsWriteTheHeaderOnce) {
  OpenFile("kinds.flv");
  // The failed call has already put out the header; the next packet adds just its own 11 + 1 + 4 =
  // 16 bytes, so the header isn't repeated.
  EXPECT_EQ(Write(5, {1}, 0), E_FAIL);
  EXPECT_EQ(Contents().size(), 13u);
  EXPECT_EQ(Write(2, {0x12}, 0), S_OK);
  EXPECT_EQ(Contents().size(), 13u + 16);
  EXPECT_FALSE(writer->IsSampleDescriptionFull(1));
  EXPECT_FALSE(writer->IsSampleDescriptionFull(3));
}

TEST_F(FlvFileWriterTest, FinalMetadataWithoutAPlaceholderWritesNothing) {
  OpenFile("none.flv");
  ASSERT_EQ(Write(2, {0x12}, 0), S_OK);
  const uint32_t before = writer->GetBytesWritten();
  EXPECT_EQ(Write(4, Bytes(20, 2), 0), S_OK);
  EXPECT_EQ(Contents().size(), 13u + 16);
  EXPECT_EQ(writer->GetBytesWritten(), before + 1);
}

// A final record of a placeholder's size replaces it in place; a smaller one is padded to the same
// size; a larger one goes to the end, leaving the placeholder as it was.
TEST_F(FlvFileWriterTest, FinalMetadataAgainstItsPlaceholder) {
  const struct {
    uint32_t size;
    bool inPlace;
  } cases[] = {{300, true}, {290, true}, {310, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    OpenFile("placeholder.flv");
    // Called directly, because a null body with a size of 300 can't pass through Write, which
    // takes the size from the vector. The tag is 11 + 300 + 4 = 315 bytes.
    ASSERT_EQ(writer->WritePacket(6, 0, nullptr, 300, 0), S_OK);
    EXPECT_EQ(Contents().size(), 13u + 315);
    const Bytes placeholder = Contents();
    EXPECT_EQ(placeholder[13 + 11], 0x02);
    EXPECT_EQ(placeholder[13 + 12], 0x00);
    ASSERT_EQ(Write(2, {0x12, 1}, 0), S_OK);
    ASSERT_EQ(Write(1, {0x2F, 1}, 40), S_OK);
    const std::size_t end = Contents().size();
    const uint32_t counted = writer->GetBytesWritten();
    Bytes record(c.size, 0x05);
    record[0] = 0x02;
    ASSERT_EQ(Write(4, record, 0), S_OK);
    const Bytes file = Contents();
    if (c.inPlace) {
      EXPECT_EQ(file.size(), end);
      EXPECT_EQ(writer->GetBytesWritten(), counted + 1);
      EXPECT_EQ(Bytes(file.begin() + 13 + 11, file.begin() + 13 + 11 + c.size), record);
      // Byte 16 is the low byte of the tag's 24-bit size: 300 leaves 44, where a rewritten size of
      // 290 would leave 34.
      EXPECT_EQ(file[13 + 3], 300 & 0xFF);  // the tag keeps its size
    } else {
      EXPECT_EQ(file.size(), end + 11 + c.size + 4);
      EXPECT_EQ(Bytes(file.begin(), file.begin() + 13 + 315), placeholder);
    }
    // Writing goes on where it left off.
    ASSERT_EQ(Write(2, {0x22, 2}, 80), S_OK);
    // After an in-place rewrite the next tag must land at the end; written right behind the
    // record, it would cover later tags and the file wouldn't grow by 11 + 2 + 4 = 17.
    EXPECT_EQ(Contents().size(), file.size() + 17);
    writer->Close();
  }
}

// A placeholder that carries the record known so far is written as it is, and reserves its size.
TEST_F(FlvFileWriterTest, APlaceholderWithDataIsWrittenAsItsBody) {
  OpenFile("early.flv");
  Bytes early(40, 0x05);
  early[0] = 0x02;
  early[3] = 'o';
  ASSERT_EQ(Write(6, early, 0), S_OK);
  ASSERT_EQ(Write(2, {0x12, 1}, 0), S_OK);
  Bytes file = Contents();
  EXPECT_EQ(Bytes(file.begin() + 13 + 11, file.begin() + 13 + 11 + 40), early);
  Bytes record(40, 0x05);
  record[0] = 0x02;
  // Differs from the early record here, so the last check can tell the two apart.
  record[3] = 'f';
  ASSERT_EQ(Write(4, record, 0), S_OK);
  const Bytes final = Contents();
  EXPECT_EQ(final.size(), file.size());
  EXPECT_EQ(Bytes(final.begin() + 13 + 11, final.begin() + 13 + 11 + 40), record);
}

TEST_F(FlvFileWriterTest, DurationAndTheRollOverSequence) {
  OpenFile("first.flv");
  ASSERT_EQ(Write(1, {0x2F}, 7000), S_OK);
  EXPECT_EQ(writer->GetDuration(), 0.0);
  ASSERT_EQ(Write(2, {0x12}, 9500), S_OK);
  EXPECT_EQ(writer->GetDuration(), 2.5);
  writer->Close();
  EXPECT_FALSE(writer->IsOpen());
  // Reset between files: the first packet of the next file then sets a new start, so 12000 is
  // stamped 0 and not 5000, its distance from the old start of 7000.
  writer->SetBytesWritten(0);
  writer->SetTimeRange(0, 0);
  OpenFile("second.flv");
  EXPECT_TRUE(writer->IsOpen());
  ASSERT_EQ(Write(2, {0x12}, 12000), S_OK);
  const Bytes file = Contents();
  ASSERT_EQ(file.size(), 13u + 16);
  EXPECT_EQ(file[4], 0x05);
  EXPECT_EQ(Bytes(file.begin() + 17, file.begin() + 21), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(writer->GetBytesWritten(), 13u + 17);
}

TEST_F(FlvFileWriterTest, WithoutAFileEveryPacketFails) {
  EXPECT_EQ(writer->Open(nullptr), E_FAIL);
  EXPECT_EQ(writer->Open(u"/nonexistent-folder/x.flv"), E_FAIL);
  EXPECT_EQ(Write(2, {0x12}, 0), E_FAIL);
  EXPECT_EQ(Write(2, {0x12}, 0), E_FAIL);
}

}  // namespace
