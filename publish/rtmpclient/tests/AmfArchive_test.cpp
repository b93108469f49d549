/*
 * Checks the AMF0 archive byte by byte in both directions. An archive built without data appends
 * what transferValue is given, and one built over a byte vector fills the value instead and
 * returns the marker it met. Expected bytes are put together with the AmfBytes.h helpers, so a
 * change in the encoding shows up as a byte difference. Order matters within one archive, because
 * each object written or read takes the next index in a reference table that later values may
 * point into. The last two tests cover the value and object containers on their own.
 */
#include "publish/rtmpclient/AmfArchive.h"

#include <gtest/gtest.h>

#include <string>

#include "publish/rtmpclient/tests/AmfBytes.h"

namespace rtmpclient {
namespace {

// Takes only the bytes up to the buffer's position, which in a writing archive is the end of what
// has been written so far.
Bytes written(AmfArchive& archive) {
  const AmfBuffer& b = archive.buffer();
  return Bytes(b.bytes(), b.bytes() + b.position());
}

// Uses a new archive for each call, so the reference table starts empty and the first object
// written has index 0.
Bytes write(AmfValue value) {
  AmfArchive archive;
  archive.transferValue(value);
  return written(archive);
}

// A date is marker 11, the double, then a signed 16-bit big-endian number: -60 is 65536 - 60 =
// 65476, or 0xFF 0xC4. A default-constructed value is written as undefined (6), not as null (5).
TEST(AmfArchiveTest, WritesScalars) {
  AmfValue date;
  date.setDate(1.0, -60);
  const struct {
    AmfValue value;
    Bytes bytes;
  } cases[] = {
      {AmfValue::number(1.0), amfNumber(1.0)},
      {AmfValue::boolean(true), {1, 1}},
      {AmfValue::boolean(false), {1, 0}},
      {AmfValue::string("ab"), amfString("ab")},
      {AmfValue::string(""), {2, 0, 0}},
      {AmfValue::null(), {5}},
      {AmfValue(), {6}},
      {date, Bytes{11, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xFF, 0xC4}},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.value), c.bytes) << int(c.value.tag());
}

// The short form (marker 2) has a 16-bit length, so 65535 (0xFF 0xFF) is the last size that fits.
// One byte more switches to marker 12 with a 32-bit length, 0 1 0 0, which makes the header 5
// bytes instead of 3.
TEST(AmfArchiveTest, LongStringsFromSixtyFiveThousandFiveHundredThirtySixBytes) {
  const std::string shorter(65535, 'a');
  const Bytes a = write(AmfValue::string(shorter.c_str()));
  ASSERT_EQ(a.size(), 3u + 65535);
  EXPECT_EQ(Bytes(a.begin(), a.begin() + 3), (Bytes{2, 0xFF, 0xFF}));

  const std::string longer(65536, 'b');
  const Bytes b = write(AmfValue::string(longer.c_str()));
  ASSERT_EQ(b.size(), 5u + 65536);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{12, 0, 1, 0, 0}));

  AmfArchive reader(b.data(), int32_t(b.size()));
  AmfValue back;
  EXPECT_EQ(reader.transferValue(back), 12);
  EXPECT_EQ(std::string(back.getString()), longer);
}

// Both entries hold a pointer to the same AmfObject, and that identity, not equal content, is what
// the second write must recognise. The outer object takes index 0 before its entries are written,
// so the inner one is index 1 and its repeat becomes 7, 0, 1.
TEST(AmfArchiveTest, RepeatedObjectIsWrittenAsAReference) {
  AmfObject inner;
  inner.append("x", AmfValue::number(1));
  AmfValue innerValue;
  innerValue.setObject(AmfValue::kObject, &inner);
  AmfObject outer;
  outer.append("a", innerValue);
  outer.append("b", innerValue);
  AmfValue outerValue;
  outerValue.setObject(AmfValue::kObject, &outer);

  const Bytes expected = Bytes{3} + u16text("a") + Bytes{3} + u16text("x") + amfNumber(1) + kObjectEnd +
                         u16text("b") + Bytes{7, 0, 1} + kObjectEnd;
  EXPECT_EQ(write(outerValue), expected);

  // Read back, the reference shares the first object.
  AmfArchive reader(expected.data(), int32_t(expected.size()));
  // The reader has to number objects in the same order as the writer, entering the outer object
  // before reading its entries; otherwise index 1 would not lead to the inner one.
  AmfValue back;
  EXPECT_EQ(reader.transferValue(back), 3);
  AmfObject* o = back.getObject();
  ASSERT_EQ(o->count(), 2);
  // A resolved reference is tagged as an ECMA array even though the object it points to was read
  // as a plain object. Compare the pointers, not the tags, to see that they are shared.
  EXPECT_EQ(o->valueAt(1).tag(), AmfValue::kEcmaArray);
  EXPECT_EQ(o->valueAt(1).getObject(), o->valueAt(0).getObject());
}

// The count field is 0 although three entries follow. The empty name and marker 9 end the array,
// so a reader must not rely on the count.
TEST(AmfArchiveTest, EcmaArrayIsWrittenWithCountZero) {
  AmfObject array;
  for (const char* name : {"a", "b", "c"}) array.append(name, AmfValue::boolean(true));
  AmfValue value;
  value.setObject(AmfValue::kEcmaArray, &array);
  Bytes expected{8, 0, 0, 0, 0};
  for (const char* name : {"a", "b", "c"}) expected = expected + u16text(name) + Bytes{1, 1};
  EXPECT_EQ(write(value), expected + kObjectEnd);
}

// Strict arrays carry no names on the wire: "ignored" is dropped, and the count of 2 is the only
// thing that tells a reader where the array ends, as no end marker follows.
TEST(AmfArchiveTest, StrictArrayWritesItsCountAndValues) {
  AmfObject array;
  array.append("ignored", AmfValue::number(2));
  array.append("", AmfValue::null());
  AmfValue value;
  value.setObject(AmfValue::kStrictArray, &array);
  EXPECT_EQ(write(value), (Bytes{10, 0, 0, 0, 2} + amfNumber(2) + Bytes{5}));
}

// The class name comes from the "constructor" entry, which goes out in the header and is not
// repeated as a property. Without such an entry the name "Object" is written.
TEST(AmfArchiveTest, TypedObjectsAndTheirClassNames) {
  AmfObject point;
  point.append("constructor", AmfValue::string("Point"));
  point.append("x", AmfValue::number(3));
  AmfValue pointValue;
  pointValue.setObject(AmfValue::kTypedObject, &point);
  const Bytes pointBytes = Bytes{16} + u16text("Point") + u16text("x") + amfNumber(3) + kObjectEnd;
  EXPECT_EQ(write(pointValue), pointBytes);

  AmfObject plain;
  plain.append("y", AmfValue::number(4));
  AmfValue plainValue;
  plainValue.setObject(AmfValue::kTypedObject, &plain);
  const Bytes plainBytes = Bytes{16} + u16text("Object") + u16text("y") + amfNumber(4) + kObjectEnd;
  EXPECT_EQ(write(plainValue), plainBytes);

  for (const auto& [bytes, className] : {std::pair{pointBytes, "Point"}, std::pair{plainBytes, "Object"}}) {
    AmfArchive reader(bytes.data(), int32_t(bytes.size()));
    AmfValue back;
    EXPECT_EQ(reader.transferValue(back), 16);
    EXPECT_EQ(back.tag(), AmfValue::kTypedObject);
    AmfObject* o = back.getObject();
    // Reading puts the class name back as a "constructor" entry at index 0, so one property on the
    // wire gives a count of 2. This also holds for "Object", which the written value never had as
    // an entry.
    ASSERT_EQ(o->count(), 2);
    EXPECT_STREQ(o->nameAt(0).c_str(), "constructor");
    EXPECT_STREQ(o->valueAt(0).getString(), className);
  }
}

// The header claims 5 entries but only one is there. The position at the end of the bytes shows
// that the end marker was consumed too.
TEST(AmfArchiveTest, ReadsEcmaArrayIgnoringItsCount) {
  const Bytes bytes = Bytes{8, 0, 0, 0, 5} + u16text("k") + amfString("v") + kObjectEnd;
  AmfArchive reader(bytes.data(), int32_t(bytes.size()));
  AmfValue value;
  EXPECT_EQ(reader.transferValue(value), 8);
  AmfObject* o = value.getObject();
  ASSERT_EQ(o->count(), 1);
  EXPECT_STREQ(o->nameAt(0).c_str(), "k");
  EXPECT_STREQ(o->valueAt(0).getString(), "v");
  EXPECT_EQ(reader.buffer().position(), int64_t(bytes.size()));
}

// The return value is still the marker from the wire, 10, while the tag becomes ECMA array, with
// empty names standing in for the missing ones. Code that must tell the two kinds apart needs the
// return value.
TEST(AmfArchiveTest, ReadsStrictArrayAsEcmaArray) {
  const Bytes bytes = Bytes{10, 0, 0, 0, 3} + amfNumber(1) + amfNumber(2) + amfNumber(3);
  AmfArchive reader(bytes.data(), int32_t(bytes.size()));
  AmfValue value;
  EXPECT_EQ(reader.transferValue(value), 10);
  EXPECT_EQ(value.tag(), AmfValue::kEcmaArray);
  AmfObject* o = value.getObject();
  ASSERT_EQ(o->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(o->nameAt(i).c_str(), "");
    EXPECT_EQ(o->valueAt(i).getNumber(), i + 1);
  }
}

// Several markers fold into one tag: 4 (16-bit length) and 15 (32-bit length) both read as
// strings, and 13 reads as undefined. For a boolean only the byte 1 is true, so 2 reads as false.
TEST(AmfArchiveTest, ReadsScalarMarkers) {
  const struct {
    Bytes bytes;
    int marker;
    AmfValue::Tag tag;
    double number;
    const char* text;
  } cases[] = {
      {{1, 1}, 1, AmfValue::kBoolean, 1, nullptr},
      {{1, 2}, 1, AmfValue::kBoolean, 0, nullptr},
      {{1, 0}, 1, AmfValue::kBoolean, 0, nullptr},
      {amfNumber(302), 0, AmfValue::kNumber, 302, nullptr},
      {amfString("hi"), 2, AmfValue::kString, 0, "hi"},
      {{4, 0, 1, 'm'}, 4, AmfValue::kString, 0, "m"},
      {{15, 0, 0, 0, 2, '<', '>'}, 15, AmfValue::kString, 0, "<>"},
      {{5}, 5, AmfValue::kNull, 0, nullptr},
      {{6}, 6, AmfValue::kUndefined, 0, nullptr},
      {{13}, 13, AmfValue::kUndefined, 0, nullptr},
  };
  for (const auto& c : cases) {
    AmfArchive reader(c.bytes.data(), int32_t(c.bytes.size()));
    AmfValue value;
    EXPECT_EQ(reader.transferValue(value), c.marker);
    EXPECT_EQ(value.tag(), c.tag) << c.marker;
    if (c.tag == AmfValue::kBoolean) {
      EXPECT_EQ(value.getBoolean(), c.number != 0);
    }
    if (c.tag == AmfValue::kNumber) {
      EXPECT_EQ(value.getNumber(), c.number);
    }
    if (c.text) {
      EXPECT_STREQ(value.getString(), c.text);
    }
  }
}

// The second number has its marker but only two of its eight bytes. The call then returns 9
// instead of the object's marker 3, so the overrun flag is what separates cut-off input from a
// real end marker.
TEST(AmfArchiveTest, TruncatedNumberOverrunsAndEndsTheObject) {
  const Bytes bytes = Bytes{3} + u16text("a") + amfNumber(1) + u16text("b") + Bytes{0, 0x3F, 0xF0};
  AmfArchive reader(bytes.data(), int32_t(bytes.size()));
  AmfValue value;
  EXPECT_EQ(reader.transferValue(value), 9);
  EXPECT_TRUE(reader.buffer().overrun());
  ASSERT_NE(value.getObject(), nullptr);
  EXPECT_EQ(value.getObject()->count(), 1);  // the entries read before the overrun
}

TEST(AmfArchiveTest, HostileInputEndsAtOnce) {
  // Objects nested 100,000 deep: each holds a pair "a" whose value is the next object.
  Bytes deep{3};
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0, 1, 'a', 3});
  // The count claims 4,294,967,295 values but the bytes hold a single number: marker 0 and eight
  // zero bytes. Reading must stop when the bytes run out, not when the count does. In the next
  // input even the first string, of claimed length 65535, has no body.
  const Bytes strict{10, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes strictOfStrings{10, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0xFF, 0xFF};
  for (const Bytes* bytes : std::initializer_list<const Bytes*>{&deep, &strict, &strictOfStrings}) {
    AmfArchive reader(bytes->data(), int32_t(bytes->size()));
    AmfValue value;
    EXPECT_EQ(reader.transferValue(value), 9);
    EXPECT_TRUE(reader.buffer().overrun());
  }
}

// A name passed along is written as a bare 16-bit length and text, without the string marker 2.
// The reader must pass a name as well, or it would take the first length byte for a marker.
TEST(AmfArchiveTest, NamesTravelBeforeValues) {
  AmfArchive writer;
  PyrelString name("code");
  AmfValue value = AmfValue::string("NetConnection.Connect.Success");
  writer.transferValue(value, &name);
  const Bytes bytes = written(writer);
  EXPECT_EQ(bytes, u16text("code") + amfString("NetConnection.Connect.Success"));

  AmfArchive reader(bytes.data(), int32_t(bytes.size()));
  PyrelString readName;
  AmfValue readValue;
  EXPECT_EQ(reader.transferValue(readValue, &readName), 2);
  EXPECT_STREQ(readName.c_str(), "code");
  EXPECT_STREQ(readValue.getString(), "NetConnection.Connect.Success");
}

// The reset takes effect after the value is written, so the second call still produces the
// reference 7, 0, 0. Without it the third call would produce that reference again.
TEST(AmfArchiveTest, ResetTableForgetsEarlierObjects) {
  AmfObject object;
  AmfValue value;
  value.setObject(AmfValue::kObject, &object);
  AmfArchive writer;
  writer.transferValue(value);
  writer.transferValue(value, nullptr, true);  // a reference, then the table is emptied
  writer.transferValue(value);                 // in full again
  EXPECT_EQ(written(writer), (Bytes{3} + kObjectEnd + Bytes{7, 0, 0} + Bytes{3} + kObjectEnd));
}

// Since each copy has its own text, b still reads "42" after a has become a number. Conversion to
// an integer cuts towards zero, so -2.9 gives -2, and null gives 0.
TEST(AmfValueTest, CopiesAndConversions) {
  AmfValue a = AmfValue::string("42");
  AmfValue b = a;
  EXPECT_NE(a.getString(), b.getString());  // strings are duplicated
  EXPECT_EQ(b.toInteger(), 42);
  a.setNumber(-2.9);
  EXPECT_EQ(a.toInteger(), -2);
  EXPECT_STREQ(b.getString(), "42");
  EXPECT_EQ(AmfValue::boolean(true).toInteger(), 1);
  EXPECT_EQ(AmfValue::null().toInteger(), 0);
  // The shared empty text is never freed: two empty strings share it.
  EXPECT_EQ(AmfValue::string("").getString(), AmfValue::string(nullptr).getString());
}

// Setting index 2 of an empty object fills 0 and 1 with empty names and undefined values. Merely
// asking for a value past the end grows the object too: valueAt(4) raises the count from 3 to 5,
// so a loop must not probe beyond count().
TEST(AmfObjectTest, IndexBeyondTheCountPads) {
  AmfObject o;
  o.setEntry(2, "c", AmfValue::number(3));
  ASSERT_EQ(o.count(), 3);
  EXPECT_STREQ(o.nameAt(0).c_str(), "");
  EXPECT_EQ(o.valueAt(1).tag(), AmfValue::kUndefined);
  o.setEntry(0, "a", AmfValue::number(1));
  EXPECT_STREQ(o.nameAt(0).c_str(), "a");
  EXPECT_EQ(o.valueAt(4).tag(), AmfValue::kUndefined);
  EXPECT_EQ(o.count(), 5);
}

}  // namespace
}  // namespace rtmpclient
