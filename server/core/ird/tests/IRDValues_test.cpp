/*
 * Checks the value encoding in both directions by comparing value trees with exact bytes. Encode
 * and Decode give each call a buffer of its own, so the tests share no state; Decoded carries the
 * value together with two facts about the read, whether the body was complete and how many bytes
 * were left over. The tests go from the bytes of single values to tables, unknown markers,
 * copying, truncated input and the nesting limit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"

#include "IRDFByteArray.h"
#include "IRDFScalars.h"
#include "IRDFString.h"
#include "IRDFTable.h"

using namespace IRD;
using Bytes = std::vector<uint8_t>;

namespace {

// A null pointer is accepted and yields no bytes at all, unlike an IRDFNull value, which yields
// its marker.
Bytes Encode(const IRDFVar* value)
{
    NW::NWBuffer buffer;
    NW::NWBufferWriter writer(&buffer, false);
    IRDFVar::WriteValue(writer, value);
    Bytes bytes(buffer.GetLength());
    buffer.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// A null value and a failed read are separate outcomes: an unknown marker gives a null value while
// intact stays true, and a truncated text gives a value while intact is false. Tests therefore
// check both.
struct Decoded {
    std::unique_ptr<IRDFVar> value;
    bool intact = true;
    uint32_t left = 0;
};

Decoded Decode(const Bytes& bytes)
{
    NW::NWBuffer buffer;
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    NW::NWBufferReader reader(&buffer);
    Decoded decoded;
    decoded.value.reset(IRDFVar::ReadValue(reader, decoded.intact));
    // Taken after ReadValue, since reading consumes the buffer; what remains is what the value did
    // not claim.
    decoded.left = buffer.GetReadable();
    return decoded;
}

// Returns a raw pointer that the caller has to own; the encoding cases wrap it in a unique_ptr.
IRDFObject* ObjectWith(const std::string& name, IRDFVar* value)
{
    IRDFObject* object = new IRDFObject;
    object->SetMember(name, value);
    return object;
}

// The unique_ptr makes a case movable but not copyable, so the vector is filled with push_back; a
// braced list of cases would have to copy them.
struct EncodeCase {
    const char* what;
    std::unique_ptr<IRDFVar> value;
    Bytes wire;
};

} // namespace

TEST(IRDValues, EncodesToTheWireBytes)
{
    IRDFArray* array = new IRDFArray;
    array->SetString("k", "v");
    IRDFObject* withoutValue = new IRDFObject;
    withoutValue->AppendEntry("n", nullptr);
    IRDFDate* date = new IRDFDate;
    date->m_integer = 300;
    date->m_value = 1.0;
    std::vector<EncodeCase> cases;
    // The marker comes first, then the length, then the characters: 06, 03, "abc".
    cases.push_back({"text", std::make_unique<IRDFString>("abc"), {0x06, 0x03, 'a', 'b', 'c'}});
    cases.push_back({"empty text", std::make_unique<IRDFString>(""), {0x06, 0x00}});
    // 7 is 1.75 times 4, so the big-endian double starts with 40 1C and the rest is zero.
    cases.push_back({"integer as double", std::make_unique<IRDFInt>(7), {0x05, 0x40, 0x1C, 0, 0, 0, 0, 0, 0}});
    // The integer is widened as unsigned 32-bit, so -1 goes out as 4294967295.0, which is 41 EF FF
    // FF FF E0 00 00.
    cases.push_back({"-1 as unsigned", std::make_unique<IRDFInt>(-1),
                     {0x05, 0x41, 0xEF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x00}});
    // After the marker comes the entry: name length 1, 'a', then 03 for true. The bytes 00 00 09
    // close the table.
    cases.push_back({"object", std::unique_ptr<IRDFVar>(ObjectWith("a", new IRDFTrue)),
                     {0x0A, 0x01, 'a', 0x03, 0x00, 0x00, 0x09}});
    // Unlike an object, an array has a count between its marker and its first entry, here 01.
    cases.push_back({"array", std::unique_ptr<IRDFVar>(array),
                     {0x09, 0x01, 0x01, 'k', 0x06, 0x01, 'v', 0x00, 0x00, 0x09}});
    cases.push_back({"entry without value", std::unique_ptr<IRDFVar>(withoutValue),
                     {0x0A, 0x01, 'n', 0x01, 0x00, 0x00, 0x09}});
    // 300 is 2 * 128 + 44, so it takes two bytes: 82 (2 with the continuation bit) and 2C (44).
    // The double 1.0 follows.
    cases.push_back({"date", std::unique_ptr<IRDFVar>(date), {0x08, 0x82, 0x2C, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}});
    // The length is passed explicitly because the first byte is zero and would end a C string.
    cases.push_back({"bytes", std::make_unique<IRDFByteArray>("\x00\xFF", 2), {0x0C, 0x02, 0x00, 0xFF}});
    cases.push_back({"xml", std::make_unique<IRDFXml>(""), {0x0B, 0x00}});
    cases.push_back({"xml document", std::make_unique<IRDFXmlDoc>("<a/>"), {0x07, 0x04, '<', 'a', '/', '>'}});
    cases.push_back({"null, false", std::make_unique<IRDFFalse>(), {0x02}});
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Encode(c.value.get()), c.wire);
        // What is written reads back to the same bytes.
        Decoded back = Decode(c.wire);
        ASSERT_NE(back.value, nullptr);
        EXPECT_TRUE(back.intact);
        EXPECT_EQ(back.left, 0u);
        // Compared as bytes and not as types, because an IRDFInt is sent under the double's marker
        // and does not come back as an IRDFInt.
        EXPECT_EQ(Encode(back.value.get()), c.wire);
    }
    EXPECT_EQ(Encode(nullptr), Bytes{});
}

TEST(IRDValues, ReadsMarkerFourAsU29Integer)
{
    // 81 gives 1 and sets the continuation bit, 00 gives the low seven bits: 1 * 128 + 0 = 128.
    Decoded decoded = Decode({0x04, 0x81, 0x00});
    auto* value = dynamic_cast<IRDFInt*>(decoded.value.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->m_value, 128);
    // Sign extension from bit 28.
    decoded = Decode({0x04, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(dynamic_cast<IRDFInt*>(decoded.value.get())->m_value, -1);
}

TEST(IRDValues, TableEndsAtThePayloadEndWithoutItsMark)
{
    // The input stops right after the value of "b", between two entries, which counts as a
    // complete table. Stopping inside an entry does not, as the truncated cases further down show.
    Decoded decoded = Decode({0x0A, 0x01, 'a', 0x03, 0x01, 'b', 0x02});
    auto* object = dynamic_cast<IRDFObject*>(decoded.value.get());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(decoded.intact);
    ASSERT_EQ(object->Entries().size(), 2u);
    EXPECT_NE(dynamic_cast<IRDFTrue*>(object->FindMember("a")), nullptr);
    EXPECT_NE(dynamic_cast<IRDFFalse*>(object->FindMember("b")), nullptr);
}

TEST(IRDValues, EntryWrittenWithoutValueReadsBackAsNull)
{
    IRDFObject object;
    object.AppendEntry("n", nullptr);
    Decoded decoded = Decode(Encode(&object));
    auto* read = dynamic_cast<IRDFObject*>(decoded.value.get());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Entries().size(), 1u);
    // The missing value was written as marker 01, so a real IRDFNull object comes back and not a
    // null pointer.
    EXPECT_NE(dynamic_cast<IRDFNull*>(read->Entries()[0]->m_value), nullptr);
}

TEST(IRDValues, UnknownMarkerLeavesItsBodyForTheNextReader)
{
    // Outside a table: no value, and the reader stands right after the marker.
    Decoded decoded = Decode({0x0D, 0x06, 0x01, 'x'});
    EXPECT_EQ(decoded.value, nullptr);
    EXPECT_TRUE(decoded.intact);
    EXPECT_EQ(decoded.left, 3u);
    // Inside a table: the entry holds no value and the body is read as the next entry's name.
    decoded = Decode({0x0A, 0x01, 'a', 0x0D, 0x01, 'b', 0x03, 0x00, 0x00, 0x09});
    auto* object = dynamic_cast<IRDFObject*>(decoded.value.get());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->Entries().size(), 2u);
    EXPECT_EQ(object->Entries()[0]->m_value, nullptr);
    EXPECT_EQ(object->Entries()[1]->m_name.m_text, "b");
    EXPECT_EQ(decoded.left, 0u);
}

TEST(IRDValues, SetMemberReplacesInPlaceAndNamesAreCaseSensitive)
{
    IRDFObject object;
    object.SetString("a", "1");
    object.SetString("A", "2");
    object.SetString("b", "3");
    // The fourth call finds "a" again and changes its value, so three entries remain and "a" keeps
    // its place at index 0.
    object.SetString("a", "4");
    ASSERT_EQ(object.Entries().size(), 3u);
    EXPECT_EQ(object.Entries()[0]->m_name.m_text, "a");
    EXPECT_EQ(dynamic_cast<IRDFString*>(object.FindMember("a"))->m_text, "4");
    EXPECT_EQ(dynamic_cast<IRDFString*>(object.FindMember("A"))->m_text, "2");
    EXPECT_EQ(object.FindMember("B"), nullptr);
}

TEST(IRDValues, CloneAndCopyFromAreDeep)
{
    IRDFObject inner;
    inner.SetBytes("raw", "xyz", 3);
    IRDFObject outer;
    outer.SetMember("inner", inner.Clone());
    outer.SetMember("n", new IRDFDouble(2.5));
    std::unique_ptr<IRDFVar> copy(outer.Clone());
    // The bytes serve as a snapshot of the copy. If the copy shared values with outer, clearing
    // outer would change or break the second encoding.
    Bytes before = Encode(copy.get());
    outer.Clear();
    EXPECT_EQ(Encode(copy.get()), before);
    IRDFObject again;
    // This member has to vanish, which shows that CopyFrom replaces the contents and does not
    // merge into them.
    again.SetString("gone", "x");
    again.CopyFrom(*static_cast<IRDFObject*>(copy.get()));
    EXPECT_EQ(again.FindMember("gone"), nullptr);
    EXPECT_EQ(Encode(&again), before);
    auto* raw = dynamic_cast<IRDFByteArray*>(
        dynamic_cast<IRDFObject*>(again.FindMember("inner"))->FindMember("raw"));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->Bytes(), "xyz");
}

TEST(IRDValues, CreateCoversEveryMarker)
{
    // The range runs past both ends of the known markers: 0 and 13 to 15 must give null.
    for (uint32_t marker = 0; marker < 16; ++marker) {
        std::unique_ptr<IRDFVar> value(IRDFVar::Create(marker));
        bool known = marker >= 1 && marker <= 12;
        EXPECT_EQ(value != nullptr, known) << marker;
        // Every value is sent with its own marker, except the integer, which goes as a double.
        if (known) {
            EXPECT_EQ(value->Marker(), marker == kIRDInt ? uint32_t(kIRDDouble) : marker);
        }
    }
}

TEST(IRDValues, BodiesThatRunPastTheInputAreNotIntact)
{
    struct Case {
        const char* what;
        Bytes wire;
    };
    // Each input promises more than it holds. The first text announces 5 characters and brings 2;
    // the negative length has all 29 bits set, which reads as -1; in "U29 cut short" the 81 asks
    // for another byte that never comes.
    const Case cases[] = {
        {"text length beyond the input", {0x06, 0x05, 'a', 'b'}},
        {"negative text length", {0x06, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"U29 cut short", {0x06, 0x81}},
        {"short double", {0x05, 0x40, 0x1C}},
        {"byte array beyond the input", {0x0C, 0x10, 0x01}},
        {"xml beyond the input", {0x0B, 0x03, 'a'}},
        {"date without its double", {0x08, 0x01}},
        {"entry name beyond the input", {0x0A, 0x09, 'a'}},
        {"entry without marker", {0x0A, 0x01, 'a'}},
        {"array count cut short", {0x09, 0x80}},
        {"missing marker", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded decoded = Decode(c.wire);
        // Only the flag is checked, because a value object may still be returned for a body that
        // was cut short.
        EXPECT_FALSE(decoded.intact);
    }
    // The text keeps nothing of what it could not read.
    Decoded decoded = Decode({0x06, 0x05, 'a', 'b'});
    EXPECT_EQ(dynamic_cast<IRDFString*>(decoded.value.get())->m_text, "");
}

TEST(IRDValues, NestingStopsAtTheDepthLimit)
{
    // Builds depth objects, each the member "o" of the one around it, with a null in the
    // innermost. Depth 2 gives 0A 01 'o' 0A 01 'o' 01, then 00 00 09 twice.
    auto nested = [](uint32_t depth) {
        Bytes wire;
        for (uint32_t i = 0; i < depth; ++i) {
            wire.push_back(0x0A);
            wire.push_back(0x01);
            wire.push_back('o');
        }
        wire.push_back(0x01);
        for (uint32_t i = 0; i < depth; ++i)
            wire.insert(wire.end(), {0x00, 0x00, 0x09});
        return wire;
    };
    // Both sides of the boundary are tested: exactly kMaxDepth tables are still read, and one more
    // makes the input not intact.
    EXPECT_TRUE(Decode(nested(IRDFVar::kMaxDepth)).intact);
    EXPECT_FALSE(Decode(nested(IRDFVar::kMaxDepth + 1)).intact);
}
