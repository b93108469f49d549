/*
 * Drives the callback bufstream through the function pointers in its record, passing the stream
 * itself to each call, and checks what reaches the callback, the counters and the message replies.
 * In the chunk tests data goes from requested space through a confirmation, or straight through a
 * write, to a recorder that copies it. The index tests run on a zero-filled file: messages switch
 * the index on and feed it entries, and finishing the stream rewrites the packs, so the file is
 * read back only after that.
 */
#include "media/encoders/CallbackBufstream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/encoders/NavigationIndex.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace ryxds {
namespace {

// Copies each chunk during the callback, because the stream reuses its buffer after a rewind. The
// data pointers kept in infos are therefore not for later reading; the tests take only the flag
// and the user value from them.
struct ChunkRecorder {
  std::vector<std::vector<std::uint8_t>> chunks;
  std::vector<tCallbackInfo> infos;
  void OnChunk(tCallbackInfo info) {
    infos.push_back(info);
    chunks.emplace_back(info.data, info.data + info.byteCount);
  }
  // Bound to this recorder's address, so the recorder must stay where it is and outlive the
  // stream. The tests declare it before the stream, which destroys it after the stream.
  quenmark::functor::MemFunHandler<ChunkRecorder, void(tCallbackInfo)> functor{this, &ChunkRecorder::OnChunk};
};

// Destroy is called through the record, and also on streams a test has already finished, so it has
// to cope with both states.
struct StreamDeleter {
  void operator()(bufstream* s) const { s->Destroy(s); }
};
using StreamPtr = std::unique_ptr<bufstream, StreamDeleter>;

// The last argument is the user value, which the chunk test expects back as 7 in the callback
// record.
StreamPtr Make(std::uint32_t size, const ChunkFunctor* functor, const char* name = "C:\\lvqoutput.264") {
  return StreamPtr(CreateCallbackBufstream(name, size, nullptr, functor, 7));
}

std::uint64_t ByteTotal(bufstream* s) {
  // Starts with all bits set, so a message that leaves the buffer untouched shows up as a huge
  // number and not as a believable zero.
  std::uint64_t total = ~0ull;
  s->HandleMessage(s, 0, kBufstreamByteTotal, &total, 8);
  return total;
}

TEST(CallbackBufstream, FillsTheRecordWords) {
  StreamPtr s = Make(100, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(0u, s->word9);
  EXPECT_EQ(0u, s->word10);
  EXPECT_EQ(1u, s->word11);
  EXPECT_EQ(0u, s->word12);
  EXPECT_NE(nullptr, s->state);
  // With nothing confirmed yet the whole buffer is free, so both calls give the 100 asked for.
  EXPECT_EQ(100u, s->GetChunkSize(s.get()));
  EXPECT_EQ(100u, s->GetFreeSpace(s.get()));
}

TEST(CallbackBufstream, EveryConfirmationIsOneChunkWithFlagAndUserValue) {
  ChunkRecorder r;
  StreamPtr s = Make(16, &r.functor);
  std::uint8_t* at = s->RequestSpace(s.get(), 3);
  std::memcpy(at, "abc", 3);
  EXPECT_EQ(3u, s->ConfirmBytes(s.get(), 3));
  // Sent between the two confirmations, so only the second chunk carries the flag: 0 for "abc", 1
  // for "de".
  s->HandleMessage(s.get(), 0, kBufstreamSegmentStart, nullptr, 0);
  at = s->RequestSpace(s.get(), 2);
  std::memcpy(at, "de", 2);
  s->ConfirmBytes(s.get(), 2);
  ASSERT_EQ(2u, r.chunks.size());
  EXPECT_EQ(std::vector<std::uint8_t>({'a', 'b', 'c'}), r.chunks[0]);
  EXPECT_EQ(std::vector<std::uint8_t>({'d', 'e'}), r.chunks[1]);
  EXPECT_EQ(0u, r.infos[0].segmentFlag);
  EXPECT_EQ(1u, r.infos[1].segmentFlag);
  EXPECT_EQ(7, r.infos[1].userValue);
  // The two chunks lie one after the other in the buffer: 16 - 3 - 2 leaves 11 free, and the total
  // is 3 + 2 = 5.
  EXPECT_EQ(11u, s->GetFreeSpace(s.get()));
  EXPECT_EQ(5u, ByteTotal(s.get()));
}

TEST(CallbackBufstream, RequestRewindsWhenShortAndRefusesMoreThanTheBuffer) {
  ChunkRecorder r;
  StreamPtr s = Make(16, &r.functor);
  std::uint8_t* start = s->RequestSpace(s.get(), 4);
  s->ConfirmBytes(s.get(), 4);
  // After 4 of 16 bytes, 12 are left, so a request for exactly 12 still continues behind the
  // earlier data. Asking for 16 no longer fits there and goes back to the start, which frees all
  // 16 again.
  EXPECT_EQ(start + 4, s->RequestSpace(s.get(), 12));
  EXPECT_EQ(start, s->RequestSpace(s.get(), 16));  // equal to the buffer size after earlier data
  EXPECT_EQ(16u, s->GetFreeSpace(s.get()));
  EXPECT_EQ(nullptr, s->RequestSpace(s.get(), 17));
  // The refused request for 17 leaves the position alone, so the pointer from the rewind can still
  // be filled and confirmed.
  std::memset(start, 'x', 16);
  s->ConfirmBytes(s.get(), 16);
  ASSERT_EQ(2u, r.chunks.size());
  EXPECT_EQ(std::vector<std::uint8_t>(16, 'x'), r.chunks[1]);
}

TEST(CallbackBufstream, ConfirmingNothingCallsNothingAndWithoutFunctorBytesAreCounted) {
  ChunkRecorder r;
  StreamPtr s = Make(16, &r.functor);
  s->RequestSpace(s.get(), 4);
  EXPECT_EQ(0u, s->ConfirmBytes(s.get(), 0));
  EXPECT_TRUE(r.chunks.empty());
  // A request alone takes no space; only confirmed bytes move the position.
  EXPECT_EQ(16u, s->GetFreeSpace(s.get()));

  StreamPtr quiet = Make(16, nullptr);
  quiet->RequestSpace(quiet.get(), 6);
  quiet->ConfirmBytes(quiet.get(), 6);
  EXPECT_EQ(6u, ByteTotal(quiet.get()));
  EXPECT_EQ(10u, quiet->GetFreeSpace(quiet.get()));
}

TEST(CallbackBufstream, WriteBytesDeliversCountsAndClearsTheSegmentFlag) {
  ChunkRecorder r;
  StreamPtr s = Make(8, &r.functor);
  s->HandleMessage(s.get(), 0, kBufstreamSegmentStart, nullptr, 0);
  const std::uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(3u, s->WriteBytes(s.get(), data, 3));
  // Nine bytes exceed the eight-byte buffer. The array holds only three, so this relies on the
  // length being refused before a byte is read. Nothing is delivered and the total stays 3.
  EXPECT_EQ(0u, s->WriteBytes(s.get(), data, 9));
  ASSERT_EQ(1u, r.chunks.size());
  // Unlike a confirmation, a write drops a pending segment start: the message was sent just
  // before, yet the chunk arrives with flag 0.
  EXPECT_EQ(0u, r.infos[0].segmentFlag);
  EXPECT_EQ(3u, ByteTotal(s.get()));
}

TEST(CallbackBufstream, SmallMessages) {
  StreamPtr s = Make(8, nullptr, "out.264");
  // The total is written only for a length of exactly 8; with 12 the 0xAB pattern must survive
  // whole.
  std::uint8_t wrongSize[12];
  std::memset(wrongSize, 0xAB, sizeof wrongSize);
  s->HandleMessage(s.get(), 0, kBufstreamByteTotal, wrongSize, 12);
  EXPECT_EQ(std::vector<std::uint8_t>(12, 0xAB), std::vector<std::uint8_t>(wrongSize, wrongSize + 12));

  std::uint32_t word = 5;
  EXPECT_EQ(0, s->HandleMessage(s.get(), 0, kBufstreamZeroWord, &word, 4));
  EXPECT_EQ(0u, word);

  // "out.264" has seven characters and needs eight bytes with its terminator, so 8 is just enough
  // and 7 fails.
  char name[8];
  EXPECT_EQ(0, s->HandleMessage(s.get(), 0, kBufstreamName, name, 8));
  EXPECT_STREQ("out.264", name);
  EXPECT_EQ(-1, s->HandleMessage(s.get(), 0, kBufstreamName, name, 7));  // no room for the terminator
  EXPECT_EQ(-1, s->HandleMessage(s.get(), 0, kBufstreamName, nullptr, 8));
  // An unknown message id is ignored with 0, not reported as an error.
  EXPECT_EQ(0, s->HandleMessage(s.get(), 0, 0x12345, nullptr, 0));
  // Index messages do nothing while the index is off.
  EXPECT_EQ(0, s->HandleMessage(s.get(), 0, 0xE0101, nullptr, 0));
}

TEST(CallbackBufstream, NextPartResetsTheByteTotal) {
  StreamPtr s = Make(8, nullptr);
  s->WriteBytes(s.get(), reinterpret_cast<const std::uint8_t*>("abcd"), 4);
  EXPECT_EQ(0, s->StartNextPart(s.get()));
  EXPECT_EQ(0u, ByteTotal(s.get()));
  s->HandleMessage(s.get(), 0, kBufstreamNextPart, nullptr, 0);
  EXPECT_EQ(0u, ByteTotal(s.get()));
}

TEST(CallbackBufstream, PartNameFormats) {
  struct Case {
    std::uint32_t number;
    const char* name;
  };
  // Numbers are padded to at least three digits and never cut: 7 gives 007, 1000 keeps its four
  // digits.
  const Case cases[] = {{1, "out001.264"},          {999, "out999.264"},          {1000, "out1000.264"},
                        {99999, "out99999.264"},      {100000, "out100000.264"},     {12345678, "out12345678.264"},
                        {999999999, "out999999999.264"}, {1000000000, "out1000000000.264"}, {7, "out007.264"}};
  for (const Case& c : cases) EXPECT_EQ(c.name, FormatPartName("out", ".264", c.number)) << c.number;
}

TEST(CallbackBufstream, FinishFreesTheStateOnce) {
  // Held as a raw pointer because the test calls Destroy itself. Finish leaves the state null;
  // after that requests give null or 0, and Destroy must not free the state again.
  bufstream* s = CreateCallbackBufstream("x", 4, nullptr, nullptr, 0);
  s->Finish(s, 0);
  EXPECT_EQ(nullptr, s->state);
  EXPECT_EQ(0u, s->GetFreeSpace(s));
  EXPECT_EQ(nullptr, s->RequestSpace(s, 1));
  s->Destroy(s);
}

// The index: four entries in one part file of five packs.
class NavigationIndexFixUp : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = lvtest::MakeTestFolder("NavigationIndexFixUp");
    path_ = folder_ + "/part.vob";
    // The file has to exist with all its packs before Finish, since the fix-up changes packs in
    // place. The index learns the path from the stream's name.
    std::ofstream(path_, std::ios::binary) << std::string(5 * NavigationIndex::kPackSize, '\0');
    stream_ = Make(64, nullptr, path_.c_str());
    Send(kBufstreamIndexOn);
  }

  int Send(std::uint32_t id, std::vector<std::uint32_t> words = {}, std::uint32_t value = 0) {
    // An empty word list is sent as a null pointer with length 0; otherwise the length is in
    // bytes, four for each word.
    return stream_->HandleMessage(stream_.get(), value, id, words.empty() ? nullptr : words.data(),
                                  static_cast<std::uint32_t>(4 * words.size()));
  }

  // Reads the file afresh on each call, so it shows what is on disk at that moment. Valid numbers
  // here are 0 to 4.
  std::vector<std::uint8_t> Pack(int n) {
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::vector<std::uint8_t>(all.begin() + n * NavigationIndex::kPackSize,
                                     all.begin() + (n + 1) * NavigationIndex::kPackSize);
  }

  static std::uint32_t Big32(const std::vector<std::uint8_t>& p, std::size_t at) {
    return std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 | std::uint32_t{p[at + 2]} << 8 | p[at + 3];
  }

  std::string folder_;
  std::string path_;
  StreamPtr stream_;
};

TEST_F(NavigationIndexFixUp, RewritesMarkerAndSearchFieldsOfEveryEntry) {
  Send(0xE0020);                      // header-time flag
  Send(0xF4000, {0x01020304});        // the part's marker
  EXPECT_EQ(0, Send(0xE0101));        // first 16-bit table
  EXPECT_EQ(0, Send(0xE0201));        // first 32-bit table
  Send(0xE0203, {}, 100);             // reference offset
  // Each row is the pack number, the duration (45000 is half a second) and the flags that go into
  // the top two bits of a search field.
  const std::uint32_t entries[4][3] = {{0, 45000, 1}, {1, 45000, 0}, {3, 45000, 2}, {4, 45000, 0}};
  for (const auto& e : entries) {
    Send(0xF2000, {e[0], e[1], e[2]});
    Send(0xE0102, {0, 100 + e[0] * 10});
    Send(0xE0202, {0, 1000 + e[0]});
  }
  stream_->Finish(stream_.get(), 0);

  const std::vector<std::uint8_t> p1 = Pack(1);
  EXPECT_EQ(0x01020304u, Big32(p1, NavigationIndex::kMarkerAt));
  EXPECT_EQ(0x01020304u, Big32(p1, NavigationIndex::kHeaderTimeAt));
  EXPECT_EQ(0x01020304u, Big32(p1, NavigationIndex::kHeaderTimeAt + 4));
  const std::size_t s = NavigationIndex::kSearchAt;
  EXPECT_EQ(2u | 2u << 30, Big32(p1, s));  // next entry at pack 3, flags 2
  EXPECT_EQ(1u | 1u << 30, Big32(p1, s + 4));  // previous at pack 0, flags 1
  EXPECT_EQ(2u | 2u << 30, Big32(p1, s + 8));  // 0.5 s ahead: the next entry
  EXPECT_EQ(3u, Big32(p1, s + 12));            // 1 s ahead: pack 4
  EXPECT_EQ(NavigationIndex::kNoEntry, Big32(p1, s + 16));  // 1.5 s ahead: none
  EXPECT_EQ(1u | 1u << 30, Big32(p1, s + 8 + 19 * 4));     // 0.5 s behind
  EXPECT_EQ(NavigationIndex::kNoEntry, Big32(p1, s + 12 + 19 * 4));
  // The reference offset of 100 is subtracted from both tables: for pack 1, 110 - 100 = 10 here
  // and 1001 - 100 = 901 below.
  EXPECT_EQ(10u, std::uint32_t{p1[NavigationIndex::kShortTablesAt]} << 8 | p1[NavigationIndex::kShortTablesAt + 1]);
  EXPECT_EQ(901u, Big32(p1, NavigationIndex::kLongTablesAt));
  // Pack 2 holds no entry and stays as it was.
  EXPECT_EQ(std::vector<std::uint8_t>(NavigationIndex::kPackSize, 0), Pack(2));
  EXPECT_EQ(NavigationIndex::kNoEntry, Big32(Pack(4), s));  // the last entry has no next
}

TEST_F(NavigationIndexFixUp, DisabledFixUpLeavesTheFileAlone) {
  Send(0xF4000, {9});
  Send(0xF2000, {0, 10, 0});
  // Sent after the marker and an entry are in, so it must stop the rewriting even when there is
  // data to write.
  Send(0xF8000);
  stream_->Finish(stream_.get(), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(NavigationIndex::kPackSize, 0), Pack(0));
}

TEST_F(NavigationIndexFixUp, TableLimits) {
  // The reply is the new table's number, counted from 0, or -1 when none is left. The two kinds
  // are counted apart, so filling the first leaves the second untouched.
  for (int i = 0; i < NavigationIndex::kShortTables; ++i) EXPECT_EQ(i, Send(0xE0101));
  EXPECT_EQ(-1, Send(0xE0101));
  for (int i = 0; i < NavigationIndex::kLongTables; ++i) EXPECT_EQ(i, Send(0xE0201));
  EXPECT_EQ(-1, Send(0xE0201));
}

}  // namespace
}  // namespace ryxds
