// AMF0 and AMF3 values against byte vectors, both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFSequence.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMemInputStream.h"
#include "support/LogCapture.h"

using namespace AMFUtils;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks the AMF readers and writers against hand-built byte vectors. Join, Text and Double build
// the wire bytes, Decode reads one value and reports how many bytes were left, and Encode writes a
// value back in a chosen encoding, so many tests end by comparing with the vector they began with.
// Decoding starts in AMF0 and marker 0x11 switches to AMF3, which is why AMF3 input carries it in
// front. Each Decode and Encode call has its own AMFContext, so no table entry passes from one
// call to another.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Doubles go on the wire with the highest byte first: 100.5 becomes 40 59 20 followed by five zero
// bytes.
Bytes Double(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return bytes;
}

// Members are destroyed in reverse order, so the value goes before the context it was decoded
// with.
struct Decoded {
    AMFContext context;
    std::unique_ptr<AMFVar> value;
    uint64_t left = 0;
};

// The result sits on the heap so that the context keeps its address after SetContext. A failed
// read shows as a null value.
std::unique_ptr<Decoded> Decode(const Bytes& bytes)
{
    auto result = std::make_unique<Decoded>();
    NW::NWMemInputStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetContext(&result->context);
    result->value.reset(ReadValue(in));
    result->left = in.GetAvailable();
    return result;
}

// A failed write marks the test as failed, but the bytes written so far are still returned.
Bytes Encode(AMFVar& value, int encoding = AMFContext::kAMF0)
{
    NW::NWBuffer buffer;
    NW::NWBufferWriter out(&buffer, false);
    AMFContext context;
    context.SetEncoding(encoding);
    out.SetContext(&context);
    EXPECT_TRUE(WriteValue(out, &value));
    Bytes bytes(buffer.GetReadable());
    buffer.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// Gives null when decoding produced nothing or another type, so a test can assert on the type
// before it uses the members.
template <class T>
T* As(const std::unique_ptr<Decoded>& decoded)
{
    return dynamic_cast<T*>(decoded->value.get());
}

// No vector here holds -12345, so a missing or non-numeric value cannot pass for a decoded one.
double NumberOf(AMFVar* value)
{
    AMFNumber* number = dynamic_cast<AMFNumber*>(value);
    return number ? number->Value() : -12345;
}

// The placeholder keeps a missing value apart from a string that decoded as empty.
std::string TextOf(AMFVar* value)
{
    AMFString* text = dynamic_cast<AMFString*>(value);
    return text ? text->Text() : "<none>";
}

} // namespace

TEST(AMF0, ScalarVectorsDecodeAndEncodeBack)
{
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t kind;
    } cases[] = {
        {"number", Join({{0x00}, Double(100.5)}), kAMFNumber},
        {"true", {0x01, 0x01}, kAMFBool},
        {"false", {0x01, 0x00}, kAMFBool},
        {"string", Join({{0x02, 0x00, 0x05}, Text("hello")}), kAMFString},
        {"empty string", {0x02, 0x00, 0x00}, kAMFString},
        {"null", {0x05}, kAMFNull},
        {"undefined", {0x06}, kAMFUndefined},
        {"date", Join({{0x0B}, Double(1.5e12), {0x00, 0x00}}), kAMFDate},
        {"xml document", Join({{0x0F, 0x00, 0x00, 0x00, 0x04}, Text("<a/>")}), kAMFXmlDoc0},
    };
    // Each vector must be consumed to its last byte and encode back to the same bytes. The null
    // check is an ASSERT because the lines after it dereference the value.
    for (const Case& c : cases) {
        auto decoded = Decode(c.bytes);
        ASSERT_NE(decoded->value, nullptr) << c.what;
        EXPECT_EQ(decoded->value->TypeId(), c.kind) << c.what;
        EXPECT_EQ(decoded->left, 0u) << c.what;
        EXPECT_EQ(Encode(*decoded->value), c.bytes) << c.what;
    }
    // The temporary Decoded lives until the end of the full expression, so the raw pointer is
    // still valid inside the helper.
    EXPECT_EQ(NumberOf(Decode(Join({{0x00}, Double(100.5)}))->value.get()), 100.5);
    EXPECT_EQ(TextOf(Decode(Join({{0x02, 0x00, 0x05}, Text("hello")}))->value.get()), "hello");
}

TEST(AMF0, DateTimeZoneIsReadAndWrittenAsZero)
{
    // 01 E0 is a zone of 480. The time 42 survives, but the writer puts zeros in the zone field,
    // so this vector does not round trip.
    auto decoded = Decode(Join({{0x0B}, Double(42), {0x01, 0xE0}}));
    ASSERT_NE(As<AMFDate>(decoded), nullptr);
    EXPECT_EQ(As<AMFDate>(decoded)->m_value, 42);
    EXPECT_EQ(Encode(*decoded->value), Join({{0x0B}, Double(42), {0x00, 0x00}}));
}

TEST(AMF0, LongStringsUseMarker12FromLength65535)
{
    // 65534 still goes out with marker 02 and the two-byte length FF FE. From 65535 on the writer
    // uses marker 0C and a four-byte length, although two bytes could hold 65535.
    for (uint32_t length : {65534u, 65535u, 70000u}) {
        AMFString text(std::string(length, 'x'));
        Bytes bytes = Encode(text);
        if (length < 65535) {
            EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0x02, 0xFF, 0xFE}));
            EXPECT_EQ(bytes.size(), 3u + length);
        } else {
            EXPECT_EQ(bytes[0], 0x0C);
            EXPECT_EQ(bytes.size(), 5u + length);
            // Bytes 3 and 4 are the low half of the four-byte length: 70000 is 0x11170, so they
            // hold 0x1170.
            EXPECT_EQ(bytes[3] << 8 | bytes[4], int(length & 0xFFFF));
        }
        EXPECT_EQ(TextOf(Decode(bytes)->value.get()), std::string(length, 'x')) << length;
    }
    EXPECT_EQ(TextOf(Decode(Join({{0x0C, 0, 0, 0, 3}, Text("abc")}))->value.get()), "abc");
}

TEST(AMF0, StringLongerThanTheDataStaysEmptyAndEndsTheData)
{
    // The length says 16 but two bytes follow. The reader still returns a string value and uses up
    // those two bytes, so they are not taken for a next marker.
    auto decoded = Decode(Join({{0x02, 0x00, 0x10}, Text("ab")}));
    EXPECT_EQ(TextOf(decoded->value.get()), "");
    EXPECT_EQ(decoded->left, 0u);
}

TEST(AMF0, ObjectsArraysAndTypedObjects)
{
    // A member is a two-byte name length, the name and a value; an empty name followed by 09
    // closes the object. Names match by exact case, and writing keeps the member order.
    Bytes object = Join({{0x03, 0x00, 0x03}, Text("app"), {0x02, 0x00, 0x04}, Text("live"), {0x00, 0x01}, Text("n"),
                         {0x00}, Double(3), {0x00, 0x00, 0x09}});
    auto decoded = Decode(object);
    AMF0Object* table = As<AMF0Object>(decoded);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCount(), 2u);
    EXPECT_EQ(TextOf(table->Find("app")), "live");
    EXPECT_EQ(NumberOf(table->Find("n")), 3);
    EXPECT_EQ(table->Find("App"), nullptr);
    EXPECT_EQ(Encode(*table), object);

    Bytes entries = Join({{0x00, 0x01}, Text("a"), {0x05}, {0x00, 0x01}, Text("b"), {0x01, 0x01}, {0x00, 0x01},
                          Text("c"), {0x06}, {0x00, 0x00, 0x09}});
    auto ecma = Decode(Join({{0x08, 0x00, 0x00, 0x00, 0x03}, entries}));
    ASSERT_NE(As<AMF0ECMAArray>(ecma), nullptr);
    EXPECT_EQ(As<AMF0ECMAArray>(ecma)->GetCount(), 3u);
    // The declared count of 3 is not written back: the writer puts 0 there and the end marker
    // closes the list.
    EXPECT_EQ(Encode(*ecma->value), Join({{0x08, 0x00, 0x00, 0x00, 0x00}, entries}));

    // A strict array has no end marker, so its count of 2 alone tells where it stops.
    Bytes strict = Join({{0x0A, 0x00, 0x00, 0x00, 0x02, 0x00}, Double(1), {0x02, 0x00, 0x01}, Text("x")});
    auto array = Decode(strict);
    ASSERT_NE(As<AMF0SArray>(array), nullptr);
    ASSERT_EQ(As<AMF0SArray>(array)->m_values.size(), 2u);
    EXPECT_EQ(TextOf(As<AMF0SArray>(array)->m_values[1]), "x");
    EXPECT_EQ(Encode(*array->value), strict);

    Bytes typed = Join({{0x10, 0x00, 0x03}, Text("Foo"), {0x00, 0x01}, Text("a"), {0x05}, {0x00, 0x00, 0x09}});
    auto typedObject = Decode(typed);
    ASSERT_NE(As<AMF0TObject>(typedObject), nullptr);
    EXPECT_EQ(As<AMF0TObject>(typedObject)->m_className, "Foo");
    EXPECT_EQ(Encode(*typedObject->value), typed);
}

TEST(AMF0, ObjectWithoutEndMarkerEndsWithTheData)
{
    auto decoded = Decode(Join({{0x03, 0x00, 0x01}, Text("a"), {0x01, 0x01}}));
    ASSERT_NE(As<AMF0Object>(decoded), nullptr);
    EXPECT_EQ(As<AMF0Object>(decoded)->GetCount(), 1u);
}

TEST(AMF0, TableSetReplacesFirstAndRemoveTakesAll)
{
    AMF0Object table;
    table.SetNumber("a", 1);
    table.SetString("b", "x");
    table.SetNumber("a", 2);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(NumberOf(table.Find("a")), 2);
    // CopyFrom takes values, not links: removing "a" from the source leaves the 2 in the copy.
    AMF0Object copy;
    copy.CopyFrom(table);
    table.Remove("a");
    EXPECT_EQ(table.Find("a"), nullptr);
    EXPECT_EQ(NumberOf(copy.Find("a")), 2);
    std::unique_ptr<AMFVar> clone(copy.Clone());
    EXPECT_EQ(TextOf(static_cast<AMF0Object*>(clone.get())->Find("b")), "x");
}

TEST(AMF0, UnknownMarkersGiveNoValueAndTheEndGivesNull)
{
    for (uint8_t marker : {4, 7, 9, 13, 14, 0x12, 0xFF})
        EXPECT_EQ(Decode({marker})->value, nullptr) << int(marker);
    // Empty input differs from a bad marker: the reader returns a value of the null kind, not a
    // null pointer.
    EXPECT_EQ(Decode({})->value->TypeId(), kAMFNull);
}

TEST(AMF0, StrictArrayCountBeyondTheDataEndsDecoding)
{
    // The count claims 4294967295 values and only two follow. The array is dropped as a whole,
    // including the two elements that could be read.
    auto decoded = Decode({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x05});
    EXPECT_EQ(decoded->value, nullptr);
}

TEST(AMF0, NestingDepthIsLimited)
{
    Bytes nested;
    // Each group opens a one-element array inside the previous one, ten levels past the limit.
    for (uint32_t i = 0; i < AMFContext::kMaxDepth + 10; ++i)
        nested.insert(nested.end(), {0x0A, 0x00, 0x00, 0x00, 0x01});
    nested.push_back(0x05);
    RTMPTest::LogCapture log;
    EXPECT_EQ(Decode(nested)->value, nullptr);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "nested deeper than"));

    Bytes shallow;
    // This gives kMaxDepth - 1 arrays, so with the null inside them the nesting is kMaxDepth
    // levels and must still decode.
    for (uint32_t i = 0; i + 1 < AMFContext::kMaxDepth; ++i)
        shallow.insert(shallow.end(), {0x0A, 0x00, 0x00, 0x00, 0x01});
    shallow.push_back(0x05);
    EXPECT_NE(Decode(shallow)->value, nullptr);
}

TEST(AMF3, Int29AtItsLimits)
{
    // The first three bytes carry seven bits each behind a continuation bit, and a fourth carries
    // eight: 80 C0 80 00 is 0x40 shifted left by 15, or 0x200000. The 29-bit result is signed, so
    // C0 80 80 00 is the lowest value, -0x10000000.
    struct Case {
        Bytes u29;
        int32_t value;
    } cases[] = {
        {{0x00}, 0},
        {{0x7F}, 127},
        {{0x81, 0x00}, 128},
        {{0xFF, 0x7F}, 0x3FFF},
        {{0x81, 0x80, 0x00}, 0x4000},
        {{0xFF, 0xFF, 0x7F}, 0x1FFFFF},
        {{0x80, 0xC0, 0x80, 0x00}, 0x200000},
        {{0xBF, 0xFF, 0xFF, 0xFF}, 0x0FFFFFFF},
        {{0xC0, 0x80, 0x80, 0x00}, -0x10000000},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const Case& c : cases) {
        Bytes bytes = Join({{0x11, 0x04}, c.u29});
        auto decoded = Decode(bytes);
        AMFNumber* number = As<AMFNumber>(decoded);
        ASSERT_NE(number, nullptr) << c.value;
        EXPECT_TRUE(number->m_isInteger);
        EXPECT_EQ(number->m_integer, c.value);
        EXPECT_EQ(Encode(*number, AMFContext::kAMF3), Join({{0x04}, c.u29})) << c.value;
        EXPECT_EQ(Encode(*number), Join({{0x00}, Double(c.value)})) << c.value;
    }
    // 1 << 28 is one above the largest 29-bit value, so even a number made as an integer falls
    // back to the double marker 05.
    std::unique_ptr<AMFNumber> large(AMFNumber::Integer(1 << 28));
    EXPECT_EQ(Encode(*large, AMFContext::kAMF3), Join({{0x05}, Double(268435456)}));
    AMFNumber plain(2.5);
    EXPECT_EQ(Encode(plain, AMFContext::kAMF3), Join({{0x05}, Double(2.5)}));
    // Both bytes have the continuation bit set and the data ends there, so the integer stays
    // incomplete.
    EXPECT_EQ(Decode({0x11, 0x04, 0xFF, 0xFF})->value, nullptr);
}

TEST(AMF3, ScalarsAndTheirMarkers)
{
    struct Case {
        Bytes amf3;
        uint32_t kind;
    } cases[] = {{{0x00}, kAMFUndefined}, {{0x01}, kAMFNull}, {{0x02}, kAMFBool}, {{0x03}, kAMFBool},
                 {Join({{0x05}, Double(-0.25)}), kAMFNumber}, {Join({{0x08, 0x01}, Double(7)}), kAMFDate}};
    for (const Case& c : cases) {
        auto decoded = Decode(Join({{0x11}, c.amf3}));
        ASSERT_NE(decoded->value, nullptr);
        EXPECT_EQ(decoded->value->TypeId(), c.kind);
        EXPECT_EQ(Encode(*decoded->value, AMFContext::kAMF3), c.amf3);
    }
    EXPECT_TRUE(As<AMFBool>(Decode({0x11, 0x03}))->m_value);
    EXPECT_FALSE(As<AMFBool>(Decode({0x11, 0x02}))->m_value);
}

TEST(AMF3, StringReferencesResolveAndWriteBack)
{
    // Array with two dense values: "abc" inline, then a reference to string 0.
    Bytes array = Join({{0x09, 0x05, 0x01, 0x06, 0x07}, Text("abc"), {0x06, 0x00}});
    // 05 is a count of 2 shifted left once with the inline bit set, and 07 is length 3 in the same
    // form. The 01 between them is the empty name that ends the named part.
    auto decoded = Decode(Join({{0x11}, array}));
    AMF3Array* values = As<AMF3Array>(decoded);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->m_dense.size(), 2u);
    EXPECT_EQ(TextOf(values->m_dense[1]), "abc");
    // The value remembers that it came from a reference, which lets the writer produce 06 00 again
    // instead of a second "abc".
    EXPECT_TRUE(values->m_dense[1]->IsReference());
    EXPECT_FALSE(values->m_dense[0]->IsReference());
    EXPECT_EQ(Encode(*values, AMFContext::kAMF3), array);
    // In AMF0 the referenced text is written out.
    EXPECT_EQ(Encode(*values->m_dense[1]), Join({{0x02, 0x00, 0x03}, Text("abc")}));
    // A reference beyond the table links to nothing.
    auto dangling = Decode({0x11, 0x06, 0x08});
    EXPECT_EQ(TextOf(dangling->value.get()), "");
}

TEST(AMF3, ObjectsWithDynamicMembers)
{
    // 0B announces an inline object with inline traits, dynamic and without sealed members; the 01
    // after it is an empty class name. Name and value pairs then run until an empty name.
    Bytes object = Join({{0x0A, 0x0B, 0x01, 0x03}, Text("a"), {0x04, 0x05, 0x05}, Text("bc"), {0x06, 0x03},
                         Text("z"), {0x01}});
    auto decoded = Decode(Join({{0x11}, object}));
    AMFObject* members = As<AMFObject>(decoded);
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(NumberOf(members->Find("a")), 5);
    EXPECT_EQ(TextOf(members->Find("bc")), "z");
    EXPECT_EQ(Encode(*members, AMFContext::kAMF3), object);
    EXPECT_EQ(Encode(*members), Join({{0x03, 0x00, 0x01}, Text("a"), {0x00}, Double(5), {0x00, 0x02}, Text("bc"),
                                      {0x02, 0x00, 0x01}, Text("z"), {0x00, 0x00, 0x09}}));
    // Names enter the string table: the member name "a" is string 0.
    auto reused = Decode(Join({{0x11, 0x0A, 0x0B, 0x01, 0x03}, Text("a"), {0x06, 0x00, 0x01}}));
    EXPECT_EQ(TextOf(As<AMFObject>(reused)->Find("a")), "a");
    // A traits reference gives an object without members and reads no further.
    auto traits = Decode({0x11, 0x0A, 0x01});
    ASSERT_NE(As<AMFObject>(traits), nullptr);
    EXPECT_EQ(As<AMFObject>(traits)->GetCount(), 0u);
}

TEST(AMF3, ArraysWithNamedAndDenseParts)
{
    // 03 stands for one dense value. The pair k = 1 is the named part, closed by 01, and the
    // integer 2 is the dense part.
    Bytes array = Join({{0x09, 0x03, 0x03}, Text("k"), {0x04, 0x01, 0x01, 0x04, 0x02}});
    auto decoded = Decode(Join({{0x11}, array}));
    AMF3Array* values = As<AMF3Array>(decoded);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(NumberOf(values->Find("k")), 1);
    ASSERT_EQ(values->m_dense.size(), 1u);
    EXPECT_EQ(NumberOf(values->m_dense[0]), 2);
    EXPECT_EQ(Encode(*values, AMFContext::kAMF3), array);
    // AMF0 form: an ECMA array with the dense count and only the named entries.
    EXPECT_EQ(Encode(*values), Join({{0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01}, Text("k"), {0x00}, Double(1),
                                     {0x00, 0x00, 0x09}}));
    // The four length bytes decode to 0x1FFFFF7F, a count of 268435391 once the inline bit is
    // dropped, while the data ends right after the names.
    EXPECT_EQ(Decode({0x11, 0x09, 0xFF, 0xFF, 0xFF, 0x7F, 0x01})->value, nullptr);
}

TEST(AMF3, ByteArraysAndTheirReferences)
{
    Bytes array = Join({{0x09, 0x05, 0x01, 0x0C, 0x07}, Text("abc"), {0x0C, 0x00}});
    auto decoded = Decode(Join({{0x11}, array}));
    AMF3Array* values = As<AMF3Array>(decoded);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->m_dense.size(), 2u);
    AMF3BArray* inlineBytes = dynamic_cast<AMF3BArray*>(values->m_dense[0]);
    AMF3BArray* reference = dynamic_cast<AMF3BArray*>(values->m_dense[1]);
    ASSERT_TRUE(inlineBytes && reference);
    EXPECT_EQ(inlineBytes->m_bytes.GetReadable(), 3u);
    EXPECT_TRUE(reference->IsReference());
    // Index 0 resolves to the first byte array, so the enclosing array takes no place in the table
    // these references use.
    EXPECT_EQ(reference->m_owner, inlineBytes);
    // AMF0 has no byte array type, so the writer puts the switch marker 11 in front even in AMF0
    // encoding.
    EXPECT_EQ(Encode(*inlineBytes), Join({{0x11, 0x0C, 0x07}, Text("abc")}));
    EXPECT_EQ(Encode(*reference), (Bytes{0x11, 0x0C, 0x00}));
    EXPECT_EQ(Encode(*values, AMFContext::kAMF3), array);
    // Longer than the data: empty.
    auto truncated = Decode({0x11, 0x0C, 0x09, 0x01});
    ASSERT_NE(As<AMF3BArray>(truncated), nullptr);
    EXPECT_EQ(As<AMF3BArray>(truncated)->m_bytes.GetReadable(), 0u);
}

TEST(AMF3, XmlFormsCarryText)
{
    auto doc = Decode(Join({{0x11, 0x07, 0x07}, Text("<a>")}));
    ASSERT_NE(doc->value, nullptr);
    EXPECT_EQ(doc->value->TypeId(), kAMFXmlDoc3);
    EXPECT_EQ(TextOf(doc->value.get()), "<a>");
    // In AMF0 encoding this document goes out as an ordinary string with marker 02, not with the
    // XML marker 0F.
    EXPECT_EQ(Encode(*doc->value), Join({{0x02, 0x00, 0x03}, Text("<a>")}));
    auto xml = Decode(Join({{0x11, 0x0B, 0x07}, Text("<b>")}));
    ASSERT_NE(xml->value, nullptr);
    EXPECT_EQ(xml->value->TypeId(), kAMFXml3);
    EXPECT_EQ(Encode(*xml->value, AMFContext::kAMF3), Join({{0x0B, 0x07}, Text("<b>")}));
}

TEST(AMF3, SwitchLastsForOneValue)
{
    // Marker 11 covers only the integer 5; the 02 behind it must count as an AMF0 string marker
    // again. Both reads share one stream and context because the test is about what the first read
    // leaves behind.
    Bytes two = Join({{0x11, 0x04, 0x05, 0x02, 0x00, 0x01}, Text("s")});
    NW::NWMemInputStream in(two.data(), static_cast<uint32_t>(two.size()));
    AMFContext context;
    in.SetContext(&context);
    std::unique_ptr<AMFVar> first(ReadValue(in));
    std::unique_ptr<AMFVar> second(ReadValue(in));
    EXPECT_EQ(NumberOf(first.get()), 5);
    EXPECT_EQ(TextOf(second.get()), "s");
    EXPECT_EQ(context.GetEncoding(), AMFContext::kAMF0);
}

TEST(AMFValues, CreateValueByKindCode)
{
    struct Case {
        uint32_t code;
        uint32_t kind;
    } cases[] = {{kAMFUndefined, kAMFUndefined}, {kAMFNull, kAMFNull}, {kAMFBool, kAMFBool},
                 {kAMFNumber, kAMFNumber},       {kAMFDate, kAMFDate}, {kAMFString, kAMFString},
                 {kAMFArray3, kAMFArray3},       {kAMFObject, kAMFObject}};
    for (const Case& c : cases) {
        std::unique_ptr<AMFVar> value(CreateValue(c.code, false));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->TypeId(), c.kind);
    }
    std::unique_ptr<AMFVar> object(CreateValue(kAMFObject, false));
    EXPECT_NE(dynamic_cast<AMFObject*>(object.get()), nullptr);
    // A code that has no value class gives a null pointer, so callers have to check the result.
    EXPECT_EQ(CreateValue(13, true), nullptr);
}
