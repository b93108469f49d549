// The F4V writer's lower layers: the file port's result codes, the write stream's buffering and
// position rule, and the box headers with their reserve-and-rewrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "media/filewriters/Box.h"
#include "media/filewriters/CFilePort.h"
#include "media/filewriters/CWriteStream.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/filewriters/tests/support/MemoryPort.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Tolquin_New::Fourcc;
using lvtest::MemoryPort;

// A full box without a body.
class EmptyFullBox final : public Tolquin_New::FullBox {
 public:
  using FullBox::FullBox;
  uint64_t WriteBody(Tolquin::IVWriteStream*) override { return 0; }
};

// A box whose body is only counted: its dry run gives any length.
class CountedBox final : public Tolquin_New::Box {
 public:
  CountedBox(uint32_t type, uint64_t length) : Box(type), m_length(length) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override {
    // A null stream asks only for the length, so a body of almost 4 GiB can be measured without
    // writing it.
    if (stream) stream->WriteZeros(m_length);
    return m_length;
  }

 private:
  uint64_t m_length;
};

// The port keeps the written image in memory and lists its writes as offset and length. The stream
// is declared after the port, whose address it takes, and is therefore destroyed first.
class WriteStreamTest : public ::testing::Test {
 public:
  Bytes Written() {
    stream.Flush(false);
    return port.image;
  }
  MemoryPort port;
  Tolquin::CWriteStream stream{&port, u"memory"};
};

TEST_F(WriteStreamTest, SettingTheCurrentPositionDoesNotFlush) {
  stream.WriteUInt16(0x0102);
  stream.WriteUInt8(3);
  stream.SetPosition(3);
  EXPECT_TRUE(port.writes.empty());
  // Three bytes have been written, so moving to 3 changed nothing; moving to 10 sends the buffer
  // out as one write of 3 bytes at offset 0. The gap from 3 to 9 reads as zeros.
  stream.SetPosition(10);
  ASSERT_EQ(port.writes.size(), 1u);
  EXPECT_EQ(port.writes[0], (std::pair<uint64_t, uint32_t>{0, 3}));
  stream.WriteUInt32(0x04050607);
  uint64_t position = 0;
  stream.GetPosition(&position);
  EXPECT_EQ(position, 14u);
  EXPECT_EQ(Written(), (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 7}));
  EXPECT_EQ(stream.GetPosition(nullptr), Tolquin::kPortNullArgument);
}

TEST_F(WriteStreamTest, LargeWritesGoStraightToThePort) {
  const struct {
    uint32_t count;
    // A full buffer of 4096 bytes goes out only when more follows, so exactly 4096 bytes wait for
    // the flush. Of 10000, the remaining 5904 go out in one write; of 5000, the remaining 904 stay
    // buffered.
    std::vector<std::pair<uint64_t, uint32_t>> writes;  // before the final flush
  } cases[] = {{10000, {{0, 4096}, {4096, 5904}}}, {5000, {{0, 4096}}}, {4096, {}}};
  for (const auto& c : cases) {
    MemoryPort memory;
    Tolquin::CWriteStream fresh(&memory, u"memory");
    const Bytes data(c.count, 0x5A);
    fresh.Write(c.count, data.data());
    EXPECT_EQ(memory.writes, c.writes) << c.count;
    fresh.Flush(false);
    EXPECT_EQ(memory.image, data);
  }
}

TEST_F(WriteStreamTest, BigEndianWriters) {
  stream.WriteInt8(-1);
  stream.WriteUInt16(0xABCD);
  stream.WriteInt32(-2);
  stream.WriteFourcc(Fourcc("moov"));
  stream.WriteUInt32Swapped(0x11223344);
  stream.WriteUInt64(0x0102030405060708ull);
  stream.WriteZeros(2);
  const Bytes expected{0xFF, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFE, 'm', 'o', 'o', 'v', 0x11, 0x22, 0x33, 0x44,
                       1,    2,    3,    4,    5,    6,    7,    8,    0,   0};
  // The swapped writer reverses the value's memory order (little-endian here).
  EXPECT_EQ(Written(), expected);
  int32_t ignored = 0;
  EXPECT_EQ(stream.QueryInterface(GUID_NULL, reinterpret_cast<void**>(&ignored)), Tolquin::kNotSupported);
}

TEST_F(WriteStreamTest, AFailedPortWriteIsRemembered) {
  stream.WriteUInt8(1);
  stream.Flush(true);
  EXPECT_FALSE(stream.HasFailed());
  port.refuse = true;
  // One byte fits the buffer, so the refusal is met in Flush and not here; HasFailed is where it
  // can be seen afterwards.
  stream.WriteUInt8(2);
  stream.Flush(true);
  EXPECT_TRUE(stream.HasFailed());
}

TEST_F(WriteStreamTest, OpenAndCloseFollowThePort) {
  Tolquin::CWriteStream portless(nullptr, u"x");
  // Without a port Open reports 1 and the stream stays closed, yet Close still returns 0.
  EXPECT_EQ(portless.Open(), 1);
  EXPECT_FALSE(portless.IsOpen());
  EXPECT_EQ(portless.Close(), 0);
  EXPECT_EQ(stream.Open(), 0);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_FALSE(stream.IsOpen());
}

TEST_F(WriteStreamTest, BoxHeaders) {
  Tolquin_New::FreeSpaceBox skip;
  EXPECT_EQ(skip.Write(&stream), 8u);
  EXPECT_EQ(Written(), (Bytes{0, 0, 0, 8, 's', 'k', 'i', 'p'}));

  MemoryPort memory;
  Tolquin::CWriteStream out(&memory, u"memory");
  CountedBox uuid(Fourcc("uuid"), 0);
  std::array<uint8_t, 16> user{};
  for (int i = 0; i < 16; ++i) user[std::size_t(i)] = uint8_t(0xA0 + i);
  uuid.SetUserType(user);
  // The 16-byte user type follows size and type: 8 + 16 = 24. A full box adds one byte of version
  // and three of flags instead: 8 + 4 = 12.
  EXPECT_EQ(uuid.Write(&out), 24u);
  EmptyFullBox full(Fourcc("mvhd"), 0, 0x000F01);
  EXPECT_EQ(full.Write(&out), 12u);
  out.Flush(false);
  Bytes expected{0, 0, 0, 24, 'u', 'u', 'i', 'd'};
  expected.insert(expected.end(), user.begin(), user.end());
  expected.insert(expected.end(), {0, 0, 0, 12, 'm', 'v', 'h', 'd', 0, 0x00, 0x0F, 0x01});
  EXPECT_EQ(memory.image, expected);
}

TEST_F(WriteStreamTest, BodiesBeyond32BitsTakeTheLargeSize) {
  for (const uint32_t type : {Fourcc("mdat"), Fourcc("uuid")}) {
    MemoryPort memory;
    Tolquin::CWriteStream out(&memory, u"memory");
    CountedBox huge(type, 0xFFFFFFF0u);
    // No size is set yet, and the header stays short although WriteBody would report almost 4 GiB:
    // WriteHeader goes by SetSize and doesn't measure the body.
    EXPECT_EQ(huge.WriteHeader(nullptr), type == Fourcc("uuid") ? 24u : 8u);
    huge.SetSize(0xFFFFFFF0u);
    // Only the header is written here, not the body. 0xFFFFFFF0 + 8 is 0xFFFFFFF8 and would still
    // fit 32 bits, yet the box takes the large form, 8 bytes longer; with that header the total is
    // 0x100000000 for mdat.
    const uint32_t header = huge.WriteHeader(&out);
    EXPECT_EQ(header, type == Fourcc("uuid") ? 32u : 16u);
    EXPECT_EQ(huge.TotalSize(), 0xFFFFFFF0ull + header);
    out.Flush(false);
    const Bytes& bytes = memory.image;
    ASSERT_EQ(bytes.size(), header);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0, 0, 0, 1}));
    // The 32-bit field holds 1 as a mark, and the real size stands in bytes 8 to 15 for both
    // types: the user type of a uuid box comes after it.
    const uint64_t large = uint64_t(bytes[8]) << 56 | uint64_t(bytes[9]) << 48 | uint64_t(bytes[10]) << 40 |
                           uint64_t(bytes[11]) << 32 | uint64_t(bytes[12]) << 24 | uint64_t(bytes[13]) << 16 |
                           uint64_t(bytes[14]) << 8 | bytes[15];
    EXPECT_EQ(large, 0xFFFFFFF0ull + header);
  }
}

TEST_F(WriteStreamTest, ReservedSpaceIsRewrittenInPlace) {
  stream.WriteUInt32(0xEEEEEEEE);
  Tolquin_New::FreeSpaceBox skip(8);
  ASSERT_EQ(skip.Write(&stream), 16u);
  stream.WriteUInt32(0xDDDDDDDD);
  // The body shrinks by what a neighbour gained; the field rewrite changes only the size field.
  skip.SetPayload(4);
  skip.RewriteField(&stream, 0, [](Tolquin::IVWriteStream* s) { s->WriteUInt32(12); });
  // Lands at 24, behind the marker: the rewrite has put the stream back where it was.
  stream.WriteUInt8(0xCC);
  EXPECT_EQ(Written(), (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 12, 's', 'k', 'i', 'p', 0, 0, 0, 0, 0, 0, 0, 0,
                              0xDD, 0xDD, 0xDD, 0xDD, 0xCC}));
  skip.Rewrite(&stream);
  EXPECT_EQ(Written()[7], 12);
  EXPECT_EQ(skip.Position(), 4u);
}

TEST(FilePort, ResultCodes) {
  const std::string folder = lvtest::MakeTestFolder("fileport");
  const std::string path = folder + "/port.bin";
  const std::u16string wide(path.begin(), path.end());
  {
    // Mode 2 creates the file, as the folder is new, and allows both writing and reading.
    Tolquin::CFilePort writer(2, false);
    EXPECT_EQ(writer.Open(nullptr), Tolquin::kPortNullArgument);
    ASSERT_EQ(writer.Open(wide.c_str()), 0);
    const Bytes data{1, 2, 3, 4, 5};
    EXPECT_EQ(writer.WriteAt(3, 5, data.data()), 0);
    EXPECT_EQ(writer.GetSize(), 8u);
    Bytes back(5);
    EXPECT_EQ(writer.ReadAt(3, 5, back.data()), 0);
    EXPECT_EQ(back, data);
    uint32_t read = 0;
    EXPECT_EQ(writer.ReadAtCounted(100, 5, &read, back.data()), Tolquin::kPortReadFailed);
    EXPECT_EQ(writer.SetSize(4), 0);
    EXPECT_EQ(writer.GetSize(), 4u);
  }
  // Mode 0 needs a file that exists, and refuses writing and resizing.
  Tolquin::CFilePort reader(0, false);
  const std::string missing = folder + "/missing.bin";
  EXPECT_EQ(reader.Open(std::u16string(missing.begin(), missing.end()).c_str()), Tolquin::kPortOpenFailed);
  ASSERT_EQ(reader.Open(wide.c_str()), 0);
  const uint8_t byte = 9;
  EXPECT_EQ(reader.WriteAt(0, 1, &byte), Tolquin::kPortWriteFailed);
  EXPECT_EQ(reader.SetSize(0), Tolquin::kPortSetSizeFailed);
  reader.Close();
  {
    // The second argument asks for deletion on close, which happens when the block ends and the
    // port is destroyed. The file held 4 bytes before.
    Tolquin::CFilePort scratch(1, true);
    ASSERT_EQ(scratch.Open(wide.c_str()), 0);
    EXPECT_EQ(scratch.GetSize(), 0u);  // mode 1 empties the file
  }
  EXPECT_FALSE(std::filesystem::exists(path));  // deleted on close
  std::filesystem::remove_all(folder);
}

}  // namespace
