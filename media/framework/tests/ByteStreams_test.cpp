/*
 * Checks two IStream implementations, one over a caller's fixed memory block and one over a file
 * on disk. Both answer a read that runs out of data with S_FALSE and the number of bytes that were
 * left, and both refuse seeks outside their data without failing later calls. The memory tests
 * inspect the block itself after stream calls, while the file tests work on a temporary path that
 * the fixture builds before each test and removes afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/framework/CBufStream.h"
#include "media/framework/CFileStream.h"

using RyxFlvSDK::CBufStream;
using RyxFlvSDK::CFileStream;

namespace {

LARGE_INTEGER Move(int64_t v) {
  LARGE_INTEGER l{};
  l.QuadPart = v;
  return l;
}

ULARGE_INTEGER Count(uint64_t v) {
  ULARGE_INTEGER u{};
  u.QuadPart = v;
  return u;
}

TEST(CBufStreamTest, ReadsAndWritesWithinTheBlock) {
  uint8_t block[6] = {1, 2, 3, 4, 5, 6};
  CBufStream s(block, sizeof block);
  uint8_t out[4] = {};
  ULONG n = 99;
  EXPECT_EQ(s.Read(out, 4, &n), S_OK);
  EXPECT_EQ(n, 4u);
  // Four of the six bytes are gone, so a request for 4 gets the last 2 and S_FALSE, and out[1]
  // holds the block's final byte, 6.
  EXPECT_EQ(s.Read(out, 4, &n), S_FALSE);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out[1], 6);

  ULARGE_INTEGER pos{};
  EXPECT_EQ(s.Seek(Move(4), STREAM_SEEK_SET, &pos), S_OK);
  const uint8_t in[3] = {7, 8, 9};
  // From position 4 there is room for two of the three bytes: 7 and 8 are stored and 9 is dropped.
  EXPECT_EQ(s.Write(in, 3, &n), S_FALSE) << "the block never grows";
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(block[4], 7);
  EXPECT_EQ(block[5], 8);
}

TEST(CBufStreamTest, SeekRules) {
  uint8_t block[10] = {};
  CBufStream s(block, sizeof block);
  ULARGE_INTEGER pos{};
  // The cases share one stream, so each starts where the one before left off and their order
  // matters. For example, 4 from the current position 0 gives 4; then 7 more would be 11, past the
  // size of 10, and the position stays 4. Position 10 itself, just past the last byte, is allowed.
  const struct {
    int64_t move;
    DWORD origin;
    HRESULT result;
    uint64_t position;
  } cases[] = {
      {3, STREAM_SEEK_SET, S_OK, 3},
      {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 3},
      {11, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 3},
      {10, STREAM_SEEK_SET, S_OK, 10},
      {-10, STREAM_SEEK_CUR, S_OK, 0},
      {-1, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 0},
      {4, STREAM_SEEK_CUR, S_OK, 4},
      {7, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
      {1, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
      {-11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
      {-10, STREAM_SEEK_END, S_OK, 0},
      {0, 3, STG_E_INVALIDFUNCTION, 0},
      {0, STREAM_SEEK_END, S_OK, 10},
  };
  for (const auto& c : cases) {
    // No case expects this value, so a successful seek that failed to report its position would be
    // noticed.
    pos.QuadPart = 12345;
    EXPECT_EQ(s.Seek(Move(c.move), c.origin, &pos), c.result) << c.move << " from " << c.origin;
    if (c.result == S_OK) {
      EXPECT_EQ(pos.QuadPart, c.position);
    }
    // Moving by 0 from the current position reads the position without changing it, also after a
    // refused seek.
    EXPECT_EQ(s.Seek(Move(0), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, c.position) << "a refused seek leaves the position";
  }
  uint8_t out[1];
  ULONG n = 9;
  EXPECT_EQ(s.Read(out, 1, &n), S_FALSE) << "nothing to read at the end";
  EXPECT_EQ(n, 0u);
}

TEST(CBufStreamTest, CopyToWritesTheRestOrTheCount) {
  uint8_t from[5] = {1, 2, 3, 4, 5}, to[8] = {};
  CBufStream source(from, sizeof from), target(to, sizeof to);
  ULARGE_INTEGER read = Count(9), written = Count(9);
  // Starting at 1, the first copy moves 2 and 3, and the second moves the remaining 4 and 5. Both
  // go to the target one after the other, which leaves its fifth byte 0.
  source.Seek(Move(1), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(source.CopyTo(&target, Count(2), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 2u);
  EXPECT_EQ(written.QuadPart, 2u);
  // The low 32 bits of this count are all zero, so code that looked only at them would copy
  // nothing.
  EXPECT_EQ(source.CopyTo(&target, Count(uint64_t(1) << 32), &read, &written), S_OK)
      << "a count with high bits copies the rest";
  EXPECT_EQ(read.QuadPart, 2u);
  EXPECT_EQ(std::vector<uint8_t>(to, to + 5), (std::vector<uint8_t>{2, 3, 4, 5, 0}));
  // A stream can't be copied onto itself; the refusal also sets the reported counts back to 0.
  EXPECT_EQ(source.CopyTo(&source, Count(1), &read, &written), STG_E_INVALIDPOINTER);
  EXPECT_EQ(read.QuadPart, 0u);
  EXPECT_EQ(source.CopyTo(nullptr, Count(1), nullptr, nullptr), E_POINTER);
}

TEST(CBufStreamTest, CountsWithoutDeletingAndAnswersStreamInterfaces) {
  uint8_t block[1];
  CBufStream s(block, 1);
  // The count starts at 1, so the first AddRef answers 2. Reaching 0 doesn't destroy the object,
  // which lives on the stack and is used again below.
  EXPECT_EQ(s.AddRef(), 2u);
  EXPECT_EQ(s.Release(), 1u);
  EXPECT_EQ(s.Release(), 0u);
  for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
    void* out = nullptr;
    EXPECT_EQ(s.QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<IStream*>(&s));
  }
  IStream* clone = &s;
  EXPECT_EQ(s.Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(s.SetSize(Count(1)), E_NOTIMPL);
  EXPECT_EQ(s.Stat(nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(s.Commit(0), S_OK);
}

class CFileStreamTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep parallel runs and other tests off the same file. Each
  // byte of the path becomes one UTF-16 unit, which is right only while the path is plain ASCII.
  void SetUp() override {
    path = std::filesystem::temp_directory_path() / ("lv_filestream_" + std::to_string(getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string p = path.string();
    wide = std::u16string(p.begin(), p.end());
  }
  void TearDown() override { std::filesystem::remove(path); }
  std::filesystem::path path;
  std::u16string wide;
};

TEST_F(CFileStreamTest, ReportsAShortTailAtTheEndOfTheFile) {
  CFileStream s;
  ASSERT_EQ(s.Open(wide.c_str(), u"w+b"), S_OK);
  ULONG n = 0;
  EXPECT_EQ(s.Write("abcdefghij", 10, &n), S_OK);
  EXPECT_EQ(n, 10u);
  ULARGE_INTEGER pos{};
  // Four back from the end of ten bytes is position 6, so the next read finds only "ghij".
  EXPECT_EQ(s.Seek(Move(-4), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  char out[10] = {};
  EXPECT_EQ(s.Read(out, 10, &n), S_FALSE);
  EXPECT_EQ(n, 4u) << "the four bytes left are reported, not dropped";
  EXPECT_EQ(std::string(out, 4), "ghij");
  EXPECT_EQ(s.Read(out, 10, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
}

TEST_F(CFileStreamTest, WritesReachTheFileAtOnce) {
  CFileStream s;
  ASSERT_EQ(s.Open(wide.c_str(), u"wb"), S_OK);
  s.Write("FLV", 3, nullptr);
  // The stream is still open here, so the bytes must have left its buffer during Write and not at
  // Close.
  std::ifstream in(path, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "FLV");
  EXPECT_EQ(s.Close(), S_OK);
}

TEST_F(CFileStreamTest, RefusesWithoutAFileAndBadArguments) {
  CFileStream s;
  char b[1];
  EXPECT_EQ(s.Read(b, 1, nullptr), E_FAIL);
  EXPECT_EQ(s.Write(b, 1, nullptr), E_FAIL);
  EXPECT_EQ(s.Seek(Move(0), STREAM_SEEK_SET, nullptr), E_FAIL);
  EXPECT_EQ(s.Open(nullptr, u"rb"), E_FAIL);
  EXPECT_EQ(s.Open(u"/nonexistent/dir/file", u"rb"), E_FAIL);
  // Up to here no file was open and the calls gave E_FAIL. From here on a file is open, and the
  // same calls fail for their arguments instead, with STG_E_INVALIDFUNCTION.
  ASSERT_EQ(s.Open(wide.c_str(), u"wb"), S_OK);
  EXPECT_EQ(s.Read(nullptr, 1, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s.Write(nullptr, 1, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s.Seek(Move(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  // The new file is empty, so 0 is its only valid position and one byte to either side is refused.
  EXPECT_EQ(s.Seek(Move(1), STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s.Seek(Move(-1), STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s.AddRef(), 1u) << "the count starts at 0";
  EXPECT_EQ(s.CopyTo(&s, Count(1), nullptr, nullptr), E_NOTIMPL);
}

}  // namespace
