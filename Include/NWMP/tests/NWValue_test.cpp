/*
 * Checks the value tree classes and their binary form: creation by type code, named members,
 * cloning, and a write followed by a read. Trees are built from raw node pointers handed to an
 * object or array, and the tests go on using those pointers while the parent lives. Serialising
 * runs through NWBufferWriter into an NWBuffer, from which NWBufferReader fills a fresh object.
 * FindMember and GetElement give base pointers, so the tests cast them to the type they stored.
 */
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWValue.h"
#include "NWMP/NWValueWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace NW {
namespace {

// Returns the bytes nw_write_u29 produces for v. The vector is sized from the readable count
// before the read, and that size must equal the count the function reported.
std::vector<uint8_t> U29(uint32_t v)
{
    NWBuffer buffer;
    NWBufferWriter writer(&buffer, false);
    uint32_t n = nw_write_u29(writer, v);
    std::vector<uint8_t> out(buffer.GetReadable());
    buffer.Read(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(NWValueWriter, U29Forms)
{
    // The cases sit around the points where the encoding grows by a byte. A byte carries seven
    // bits, with the high bit meaning that more follow, but a fourth byte carries eight. So 128
    // splits into 1 and 0, giving 81 00, and 2097152 into 0, 0x40, 0 and 0, giving 80 C0 80 00. Of
    // the 32 one bits of -1, the top three do not fit and are dropped.
    struct Case {
        int64_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {2097152, {0x80, 0xC0, 0x80, 0x00}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U29(static_cast<uint32_t>(c.value)), c.bytes) << c.value;
    NWBuffer buffer;
    NWBufferWriter writer(&buffer, false);
    EXPECT_EQ(NWValueWriter::WriteU29(writer, 300), 2u);
}

TEST(NWValue, CreateGivesEachKindAndNothingElse)
{
    for (uint8_t code = 0; code <= 12; ++code) {
        std::unique_ptr<NWValueNode> node(nw_value_create(code));
        ASSERT_NE(node, nullptr) << int(code);
        EXPECT_EQ(node->GetType(), code);
    }
    EXPECT_EQ(nw_value_create(13), nullptr);
    EXPECT_EQ(nw_value_create(32), nullptr);
}

TEST(NWValueTable, SetStringTwiceKeepsOneMemberWithTheSecondText)
{
    NWValueObject object;
    object.SetString("udata", "first");
    object.SetString("udata", "second");
    EXPECT_EQ(object.GetCount(), 1u);
    auto* text = static_cast<NWValueString*>(object.FindMember("udata"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText().c_str(), "second");
}

TEST(NWValueTable, MemberNamesAreCaseSensitive)
{
    NWValueObject object;
    object.SetString("udata", "x");
    EXPECT_EQ(object.FindMember("Udata"), nullptr);
    EXPECT_EQ(object.FindMember(nullptr), nullptr);
    // FindMember gives null for a member set to null as well, so its result alone cannot tell that
    // from an absent name.
    object.SetMember("empty", nullptr);
    EXPECT_EQ(object.FindMember("empty"), nullptr);
}

TEST(NWValueTable, MembersKeepInsertionOrder)
{
    NWValueObject object;
    object.SetMember("1", new NWValueInteger(10));
    object.SetMember("2", new NWValueDouble(2.5));
    object.SetString("3", "c");
    std::vector<std::string> names;
    for (NWValueTableEntry* e = object.Begin(); e != object.End(); e = object.NextEntry(e))
        names.push_back(e->GetName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(NWValue, CloneIsDeepButSharesMemberNames)
{
    NWValueObject source;
    auto* array = new NWValueArray;
    auto* element = new NWValueString;
    element->SetText("stream1");
    array->AppendElement(element);
    // An array holds named members beside its elements; this one must not raise the element count
    // checked below.
    array->SetString("named", "n");
    source.SetMember("streamInfo", array);

    std::unique_ptr<NWValueNode> clone(source.Clone());
    auto* cloneObject = static_cast<NWValueObject*>(clone.get());
    auto* cloneArray = static_cast<NWValueArray*>(cloneObject->FindMember("streamInfo"));
    ASSERT_NE(cloneArray, nullptr);
    ASSERT_NE(cloneArray, array);
    ASSERT_EQ(cloneArray->GetElementCount(), 1u);
    auto* cloneElement = static_cast<NWValueString*>(cloneArray->GetElement(0));
    // Changing the clone and then looking at the source shows that the element was copied and not
    // shared.
    cloneElement->SetText("changed");
    EXPECT_STREQ(element->GetText().c_str(), "stream1");
    EXPECT_NE(cloneArray->FindMember("named"), nullptr);
    // The member's name text is shared with the source.
    EXPECT_EQ(cloneObject->Begin()->GetName().c_str(), source.Begin()->GetName().c_str());
}

TEST(NWValue, ByteArrayCloneCopiesTheBytes)
{
    NWValueByteArray bytes;
    bytes.GetBuffer().Write("abc", 3);
    std::unique_ptr<NWValueNode> clone(bytes.Clone());
    NWBuffer& copy = static_cast<NWValueByteArray*>(clone.get())->GetBuffer();
    EXPECT_EQ(copy.GetLength(), 3u);
    // The source is emptied before the copy is read, so storage shared between the two would show
    // up as a short read.
    bytes.GetBuffer().Clear();
    char out[3];
    EXPECT_EQ(copy.Read(out, 3), 3u);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
}

TEST(NWValue, SerialisedTreeReadsBack)
{
    NWValueObject source;
    source.SetString("udata", "user data");
    // Needs all 32 bits, more than the 29 a U29 holds, so it shows whether large integers survive
    // the round trip.
    source.SetMember("count", new NWValueInteger(0xFFFFFFF0u));
    source.SetMember("rate", new NWValueDouble(-1.25));
    source.SetMember("none", nullptr);
    source.SetMember("yes", new NWValueTrue);
    auto* date = new NWValueDate;
    date->Set(7, 1.7e12);
    source.SetMember("when", date);
    auto* array = new NWValueArray;
    array->AppendElement(new NWValueNull);
    auto* bytes = new NWValueByteArray;
    // The length is given because the first byte is zero and would end a C string.
    bytes->GetBuffer().Write("\x00\x01", 2);
    array->AppendElement(bytes);
    source.SetMember("list", array);

    NWBuffer buffer;
    NWBufferWriter writer(&buffer, false);
    ASSERT_TRUE(source.Write(writer));
    NWBufferReader reader(&buffer);
    NWValueObject copy;
    ASSERT_TRUE(copy.Read(reader));
    // The reader must end exactly where the writer did; leftover bytes would mean they disagree on
    // the layout.
    EXPECT_TRUE(reader.IsEof());

    EXPECT_STREQ(static_cast<NWValueString*>(copy.FindMember("udata"))->GetText().c_str(), "user data");
    EXPECT_EQ(static_cast<NWValueInteger*>(copy.FindMember("count"))->Get(), 0xFFFFFFF0u);
    EXPECT_EQ(static_cast<NWValueDouble*>(copy.FindMember("rate"))->Get(), -1.25);
    EXPECT_EQ(copy.FindMember("none"), nullptr);
    EXPECT_EQ(copy.FindMember("yes")->GetType(), kNWValueTrue);
    EXPECT_EQ(static_cast<NWValueDate*>(copy.FindMember("when"))->GetTime(), 1.7e12);
    auto* list = static_cast<NWValueArray*>(copy.FindMember("list"));
    ASSERT_EQ(list->GetElementCount(), 2u);
    EXPECT_EQ(list->GetElement(0)->GetType(), kNWValueNull);
    EXPECT_EQ(static_cast<NWValueByteArray*>(list->GetElement(1))->GetBuffer().GetLength(), 2u);
}

TEST(NWValue, TruncatedSerialisedFormIsRefused)
{
    NWValueObject source;
    source.SetString("udata", "some text");
    NWBuffer buffer;
    NWBufferWriter writer(&buffer, false);
    ASSERT_TRUE(source.Write(writer));
    uint32_t full = buffer.GetLength();
    // Cuts the form at each length from 0 to full - 1, which covers empty input as well as the
    // loss of just the last byte.
    for (uint32_t cut = 0; cut < full; ++cut) {
        NWBuffer part;
        // The previous round has read from buffer, so it has to go back to the start first.
        buffer.Rewind();
        std::vector<uint8_t> bytes(cut);
        buffer.Read(bytes.data(), cut);
        part.Write(bytes.data(), cut);
        NWBufferReader reader(&part);
        NWValueObject copy;
        EXPECT_FALSE(copy.Read(reader)) << cut;
    }
}

} // namespace
} // namespace NW
