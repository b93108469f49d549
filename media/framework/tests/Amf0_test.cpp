/*
 * Tests the AMF0 writers and reader against exact bytes and against each other. A writer takes a
 * buffer and a position and returns the position after its last byte, so calls chain to build
 * larger values; SampleObject does this for the round-trip tests. The reader moves a cursor and a
 * remaining count, and the Read helper turns these into the rule that consumed plus remaining
 * equals the input size. That rule is checked on malformed and truncated input too, and deep
 * nesting has to be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/framework/Amf0Reader.h"
#include "media/framework/Amf0Writer.h"
#include "media/framework/ByteOrder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(std::initializer_list<int> values) { return Bytes(values.begin(), values.end()); }

TEST(ByteOrderTest, SwapsAndWritesBigEndian) {
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapBytes16(0x1122), 0x2211);
  // Only the low 24 bits take part: 0xAA is dropped and 11 22 33 becomes 33 22 11.
  EXPECT_EQ(SwapBytes24(0xAA112233u), 0x332211u);
  uint8_t buf[12] = {};
  EXPECT_EQ(WriteUInt32BE(0x01020304u, buf, 0), 4u);
  // Returns 12, the next position (4 + 8), not the number of bytes written. -2.5 is -1.25 * 2,
  // which encodes as C0 04 and six zero bytes.
  EXPECT_EQ(WriteDoubleBE(-2.5, buf, 4), 12u);
  EXPECT_EQ(Bytes(buf, buf + 12), Hex({1, 2, 3, 4, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ReadDoubleBE(buf + 4), -2.5);
}

// write is a plain function pointer, so the lambdas in the table must not capture anything.
// PrintTo makes gtest show the name instead of dumping the bytes.
struct WriterCase {
  const char* name;
  Bytes expected;
  size_t (*write)(uint8_t*, size_t);
  friend void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }
};

class Amf0WriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(Amf0WriterTest, WritesTheExactBytesAtThePosition) {
  const WriterCase& c = GetParam();
  // Two guard bytes in front and four behind, all 0xEE, reveal a writer that ignores its position
  // or runs on too far.
  Bytes buf(2 + c.expected.size() + 4, 0xEE);
  EXPECT_EQ(c.write(buf.data(), 2), 2 + c.expected.size());
  EXPECT_EQ(Bytes(buf.begin() + 2, buf.begin() + 2 + c.expected.size()), c.expected);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(buf[2 + c.expected.size()], 0xEE) << "nothing written past the returned position";
}

// In the expected bytes, 0x101 as a boolean keeps only its low byte 01. The date is a big-endian
// double of milliseconds followed by a signed 16-bit time zone, where -60 is 0x10000 - 60 = FF C4.
INSTANTIATE_TEST_SUITE_P(
    Writers, Amf0WriterTest,
    ::testing::Values(WriterCase{"NumberIntOne", Hex({0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}),
                                 [](uint8_t* b, size_t p) { return WriteAmfNumberInt(1, b, p); }},
                      WriterCase{"Number", Hex({0x00, 0x40, 0x39, 0, 0, 0, 0, 0, 0}),
                                 [](uint8_t* b, size_t p) { return WriteAmfNumber(25.0, b, p); }},
                      WriterCase{"BooleanTakesTheLowByte", Hex({0x01, 0x01}),
                                 [](uint8_t* b, size_t p) { return WriteAmfBoolean(0x101, b, p); }},
                      WriterCase{"String", Hex({0x02, 0x00, 0x03, 'a', 'b', 'c'}),
                                 [](uint8_t* b, size_t p) { return WriteAmfString("abc", b, p); }},
                      WriterCase{"EmptyString", Hex({0x02, 0x00, 0x00}),
                                 [](uint8_t* b, size_t p) { return WriteAmfString("", b, p); }},
                      WriterCase{"StringBodyWithoutTerminator", Hex({0x00, 0x02, 'h', 'i'}),
                                 [](uint8_t* b, size_t p) { return WriteAmfStringBody("hi!", 2, b, p); }},
                      WriterCase{"Date", Hex({0x0B, 0x42, 0x77, 0x48, 0x76, 0xE8, 0x00, 0x00, 0x00, 0xFF, 0xC4}),
                                 [](uint8_t* b, size_t p) { return WriteAmfDate(1600000000000LL, -60, b, p); }},
                      WriterCase{"ObjectStart", Hex({0x03}),
                                 [](uint8_t* b, size_t p) { return WriteAmfObjectStart(b, p); }},
                      WriterCase{"ObjectEnd", Hex({0x00, 0x00, 0x09}),
                                 [](uint8_t* b, size_t p) { return WriteAmfObjectEnd(b, p); }}));

TEST(Amf0WriterTest, StringLengthLimitChoosesTheMarker) {
  // 65535 is the largest length that fits in 16 bits and gets marker 02 with a 3-byte header. One
  // more character needs marker 0C and a 32-bit length, so the header grows to 5 bytes.
  for (size_t length : {size_t(65535), size_t(65536)}) {
    const std::string text(length, 'x');
    Bytes buf(length + 8);
    const size_t end = WriteAmfString(text.c_str(), buf.data(), 0);
    if (length == 65535) {
      EXPECT_EQ(end, 3 + length);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 3), Hex({0x02, 0xFF, 0xFF}));
    } else {
      EXPECT_EQ(end, 5 + length);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 5), Hex({0x0C, 0x00, 0x01, 0x00, 0x00}));
    }
    EXPECT_EQ(buf[end - 1], 'x');
  }
}

// Reads one value from an exactly sized heap copy, so that any read past the end is caught by ASan.
struct ReadResult {
  bool ok;
  AmfValue value;
  size_t consumed;
  size_t remaining;
};

// ReadAmfValue advances cursor and remaining through references, and both are recorded even when
// it fails. The copy is freed on return, so the value must own its strings.
ReadResult Read(const Bytes& bytes) {
  auto copy = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  const uint8_t* cursor = copy.get();
  size_t remaining = bytes.size();
  ReadResult r{};
  r.ok = ReadAmfValue(cursor, remaining, r.value);
  r.consumed = size_t(cursor - copy.get());
  r.remaining = remaining;
  return r;
}

// Builds one object holding most of the value types, with a nested object in the middle. A
// property is a name without a marker followed by a value with one. Null and undefined consist of
// the marker alone and are written by hand. The result takes 96 of the 256 bytes; the buffer has
// to grow if much more is added, as the writers are given no limit.
Bytes SampleObject() {
  Bytes b(256);
  size_t p = WriteAmfObjectStart(b.data(), 0);
  p = WriteAmfStringBody("level", 5, b.data(), p);
  p = WriteAmfString("status", b.data(), p);
  p = WriteAmfStringBody("code", 4, b.data(), p);
  p = WriteAmfNumberInt(1, b.data(), p);
  p = WriteAmfStringBody("ok", 2, b.data(), p);
  p = WriteAmfBoolean(1, b.data(), p);
  p = WriteAmfStringBody("when", 4, b.data(), p);
  p = WriteAmfDate(-1500, 120, b.data(), p);
  p = WriteAmfStringBody("none", 4, b.data(), p);
  b[p++] = AMF0_NULL;
  p = WriteAmfStringBody("inner", 5, b.data(), p);
  p = WriteAmfObjectStart(b.data(), p);
  p = WriteAmfStringBody("u", 1, b.data(), p);
  b[p++] = AMF0_UNDEFINED;
  p = WriteAmfObjectEnd(b.data(), p);
  p = WriteAmfStringBody("after", 5, b.data(), p);
  p = WriteAmfNumber(0.5, b.data(), p);
  p = WriteAmfObjectEnd(b.data(), p);
  // p is the position after the last write, so this cuts off the unused tail that would otherwise
  // count as input.
  b.resize(p);
  return b;
}

TEST(Amf0ReaderTest, ReadsAnObjectTreeWrittenByTheWriters) {
  const Bytes bytes = SampleObject();
  const ReadResult r = Read(bytes);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.remaining, 0u) << "the closing 00 00 09 is consumed";
  EXPECT_EQ(r.consumed, bytes.size());
  ASSERT_EQ(r.value.type, AMF0_OBJECT);
  const auto& p = r.value.properties;
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0].name, "level");
  EXPECT_EQ(p[0].value.type, AMF0_STRING);
  EXPECT_EQ(p[0].value.string, "status");
  EXPECT_EQ(p[1].value.number, 1.0);
  EXPECT_EQ(p[2].value.boolean, 1);
  EXPECT_EQ(p[3].value.type, AMF0_DATE);
  EXPECT_EQ(p[3].value.date.milliseconds, -1500);
  EXPECT_EQ(p[3].value.date.timeZone, 120);
  EXPECT_EQ(p[4].value.type, AMF0_NULL);
  ASSERT_EQ(p[5].value.type, AMF0_OBJECT);
  ASSERT_EQ(p[5].value.properties.size(), 1u);
  EXPECT_EQ(p[5].value.properties[0].value.type, AMF0_UNDEFINED);
  // Finding this property after the nested object shows that the inner 00 00 09 closed only the
  // inner level.
  EXPECT_EQ(p[6].name, "after");
  EXPECT_EQ(p[6].value.number, 0.5);
}

TEST(Amf0ReaderTest, BooleanIsOneForAnyNonZeroByte) {
  EXPECT_EQ(Read(Hex({0x01, 0x7F})).value.boolean, 1);
  EXPECT_EQ(Read(Hex({0x01, 0x00})).value.boolean, 0);
}

TEST(Amf0ReaderTest, ReadsLongStrings) {
  // Large enough for the 5-byte header and 65536 characters; the resize then trims it to the 65541
  // bytes written.
  Bytes b(70000);
  const std::string text(65536, 'L');
  b.resize(WriteAmfString(text.c_str(), b.data(), 0));
  b.push_back(0x05);
  const ReadResult r = Read(b);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.type, AMF0_LONG_STRING);
  EXPECT_EQ(r.value.string, text);
  EXPECT_EQ(r.remaining, 1u) << "the value that follows is left unread";
}

TEST(Amf0ReaderTest, ReadsEcmaAndStrictArrays) {
  // The 4-byte count is followed by name and value pairs up to 00 00 09, and that end marker is
  // consumed as well.
  const ReadResult ecma = Read(Hex({0x08, 0, 0, 0, 1, 0, 1, 'w', 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09}));
  ASSERT_TRUE(ecma.ok);
  ASSERT_EQ(ecma.value.properties.size(), 1u);
  EXPECT_EQ(ecma.value.properties[0].name, "w");
  EXPECT_EQ(ecma.value.properties[0].value.number, 2.0);
  EXPECT_EQ(ecma.remaining, 0u);

  // A strict array has no names and no end marker, so its count of 2 decides where it stops. The
  // last 05 belongs to the next value and stays unread. The elements land in the same properties
  // list that objects use.
  const ReadResult strict = Read(Hex({0x0A, 0, 0, 0, 2, 0x02, 0, 1, 'a', 0x01, 0x01, 0x05}));
  ASSERT_TRUE(strict.ok);
  ASSERT_EQ(strict.value.properties.size(), 2u);
  EXPECT_EQ(strict.value.properties[0].value.string, "a");
  EXPECT_EQ(strict.value.properties[1].value.boolean, 1);
  EXPECT_EQ(strict.remaining, 1u);
}

TEST(Amf0ReaderTest, CutsAStringLongerThanTheDataAndSaysSo) {
  // The reader prints its message to stdout, so the capture has to start before Read. The length
  // says 9 but 3 bytes are left: the string is cut to abc and the read still succeeds.
  testing::internal::CaptureStdout();
  const ReadResult r = Read(Hex({0x02, 0x00, 0x09, 'a', 'b', 'c'}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "deserializeString error! \n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value.string, "abc");
  EXPECT_EQ(r.remaining, 0u);
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class Amf0MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

// Failure must still leave cursor and remaining consistent with each other; the exactly sized copy
// in Read exposes an overrun under ASan.
TEST_P(Amf0MalformedTest, FailsWithoutReadingPastTheEnd) {
  const Bytes& bytes = GetParam().bytes;
  const ReadResult r = Read(bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.consumed + r.remaining, bytes.size());
}

// Each input stops inside a fixed-size field or before a value that must follow, which is an
// error, unlike a string with a short body. DateCut, for example, has 10 of the 11 bytes, so half
// of the time zone is missing.
INSTANTIATE_TEST_SUITE_P(
    Short, Amf0MalformedTest,
    ::testing::Values(MalformedCase{"Empty", {}}, MalformedCase{"NumberCut", Hex({0x00, 0x3F, 0xF0, 0})},
                      MalformedCase{"BooleanCut", Hex({0x01})}, MalformedCase{"StringLengthCut", Hex({0x02, 0x00})},
                      MalformedCase{"LongStringLengthCut", Hex({0x0C, 0x00, 0x01, 0x00})},
                      MalformedCase{"DateCut", Hex({0x0B, 0x42, 0x77, 0x48, 0x76, 0xE8, 0, 0, 0, 0xFF})},
                      MalformedCase{"EcmaCountCut", Hex({0x08, 0, 0})},
                      MalformedCase{"ValueMissingAfterName", Hex({0x03, 0x00, 0x02, 'a', 'b'})},
                      MalformedCase{"StrictArrayCountBeyondData", Hex({0x0A, 0, 0, 0, 9, 0x05})},
                      MalformedCase{"NestedValueCut",
                                    Hex({0x03, 0x00, 0x01, 'n', 0x03, 0x00, 0x01, 'm', 0x00, 0x40})}));

// The filler bytes after the marker make sure that the marker itself is refused and not a lack of
// data. In the last case a refused marker inside a property fails the whole object.
INSTANTIATE_TEST_SUITE_P(UnknownMarkers, Amf0MalformedTest,
                         ::testing::Values(MalformedCase{"MovieClip", Hex({0x04, 0, 0, 0, 0})},
                                           MalformedCase{"Reference", Hex({0x07, 0x00, 0x01, 0, 0})},
                                           MalformedCase{"Unsupported", Hex({0x0D, 0, 0, 0, 0})},
                                           MalformedCase{"XmlDocument", Hex({0x0F, 0, 0, 0, 0})},
                                           MalformedCase{"TypedObject", Hex({0x10, 0, 0, 0, 0})},
                                           MalformedCase{"Above0x10", Hex({0x11, 0, 0, 0, 0})},
                                           MalformedCase{"InsideAnObject",
                                                         Hex({0x03, 0x00, 0x01, 'a', 0x07, 0, 1, 0, 0, 9})}));

// Cuts the 96-byte object at each possible length. Only the byte accounting is compared, not ok.
TEST(Amf0ReaderTest, EveryPrefixOfAValidObjectStaysInBounds) {
  const Bytes bytes = SampleObject();
  for (size_t n = 0; n < bytes.size(); ++n) {
    const ReadResult r = Read(Bytes(bytes.begin(), bytes.begin() + n));
    EXPECT_EQ(r.consumed + r.remaining, n) << "prefix " << n;
  }
}

// Each level opens with 4 bytes, the object marker and the name n, and closes with 3. Depth 2
// therefore gives 8 + 1 + 6 = 15 bytes around a single null.
Bytes NestedObjects(int depth) {
  Bytes b;
  for (int i = 0; i < depth; ++i) b.insert(b.end(), {0x03, 0x00, 0x01, 'n'});
  b.push_back(0x05);
  for (int i = 0; i < depth; ++i) b.insert(b.end(), {0x00, 0x00, 0x09});
  return b;
}

TEST(Amf0ReaderTest, LimitsTheNestingDepth) {
  EXPECT_TRUE(Read(NestedObjects(kAmfMaxDepth - 1)).ok);
  EXPECT_FALSE(Read(NestedObjects(kAmfMaxDepth + 1)).ok);
  // The input is well formed and complete, 700001 bytes long, so only the depth limit can make it
  // fail.
  EXPECT_FALSE(Read(NestedObjects(100000)).ok) << "hostile nesting neither recurses nor crashes";
}

}  // namespace
