// Reply builders and the status-code table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "MReply.h"
#include "PPacket.h"
#include "StatusCodeTable.h"

using namespace RTMP;
using namespace AMFUtils;

namespace {

// Sends each reply builder's output through the real encoder and decoder and compares what a peer
// would read back, and checks the status-code table by looking codes up in both directions. A
// reply is built from a numeric type, encoded into a packet, decoded into a fresh command and then
// compared name by name and value by value. The helpers for text and names return a plain marker
// or an empty list when a value is null or of another type, so such a value shows up as a failed
// comparison, not a crash.
std::string Text(AMFVar* value)
{
    AMFString* text = dynamic_cast<AMFString*>(value);
    return text ? text->Text() : "<none>";
}

// Lists the entry names in table order, so a comparison with it pins the order and also catches an
// extra or missing property. A value that is not a table gives the same empty list as an empty
// table.
std::vector<std::string> Names(AMFVar* value)
{
    std::vector<std::string> names;
    AMFTable* table = dynamic_cast<AMFTable*>(value);
    if (table == nullptr)
        return names;
    for (AMFTableEntry* entry = table->Entries().IsEmpty() ? nullptr : table->Entries().Begin(); entry;
         entry = table->Entries().NextOf(entry))
        names.push_back(entry->m_name);
    return names;
}

// Sends the reply through the encoder and decodes it again, as a peer would.
std::unique_ptr<MCommand> OverTheWire(MCommand& reply, std::vector<uint8_t>* payload = nullptr)
{
    AMFContext context;
    PPacket packet;
    // These checks are EXPECT and not ASSERT because a fatal gtest assertion can only be used in a
    // function that returns void.
    EXPECT_TRUE(EncodeMessage(&context, packet, reply));
    EXPECT_EQ(packet.m_header.type, 20u);
    if (payload) {
        // The vector is sized first because Peek writes straight into its storage. Peek also
        // leaves the bytes in the packet, which the decoding below still needs.
        payload->resize(packet.m_payload.GetReadable());
        packet.m_payload.Peek(payload->data(), static_cast<uint32_t>(payload->size()));
    }
    auto decoded = std::make_unique<MCommand>();
    EXPECT_TRUE(DecodeMessage(&context, *decoded, packet));
    return decoded;
}

} // namespace

// Fourteen sample codes stand for the whole table. Finding an entry at 67 and null at 68 fixes the
// size at sixty-eight.
TEST(StatusCodeTable, HoldsTheSixtyEightCodesInOrder)
{
    struct Case {
        uint32_t index;
        const char* code;
    } cases[] = {{0, "NetStream.Play.Start"},          {8, "NetStream.Publish.Start"},
                 {10, "NetStream.Unpublish.Success"},  {15, "NetStream.Unpause.Notify"},
                 {16, "SharedObject.Flush.Success"},   {22, "NetConnection.Connect.Failed"},
                 {25, "NetConnection.Connect.InvalidApp"}, {27, "NetConnection.Call.Failed"},
                 {31, "NetStream.Play.StreamNotFound"}, {40, "NetStream.Pause.Failed"},
                 {49, "NetConnection.Connect.Success"}, {50, "NetConnection.Connect.Closed"},
                 {51, "NetStream.CreateStream.Success"}, {67, "NetConnection.Call.Success"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(StatusCodeTable::CodeAt(c.index), c.code);
        EXPECT_EQ(StatusCodeTable::IndexOf(c.code), int(c.index));
    }
    EXPECT_EQ(StatusCodeTable::CodeAt(68), nullptr);
    // Only the case of one letter differs from the code at index 0, so the lookup must be exact. A
    // miss is -1, as 0 is a valid index.
    EXPECT_EQ(StatusCodeTable::IndexOf("NetStream.Play.start"), -1);
}

// The cases sit at the edges of the accepted types: 15, 17 and 19 give a status while 16 and 20
// give nothing, and 59 and 69 give an error while 58 and 70 give nothing. An error type is not its
// table index: type 60 gives the code at index 31, and type 69 the one at 40.
TEST(MRStream, StatusTypesGiveLevelAndCode)
{
    struct Case {
        uint32_t type;
        const char* level;
        const char* code;
    } cases[] = {{0, "status", "NetStream.Play.Start"},       {1, "status", "NetStream.Play.Stop"},
                 {8, "status", "NetStream.Publish.Start"},    {15, "status", "NetStream.Unpause.Notify"},
                 {17, "status", "NetStream.Buffer.Empty"},    {19, "status", "NetStream.Buffer.Flush"},
                 {59, "error", "NetStream.Play.Failed"}, {60, "error", "NetStream.Play.StreamNotFound"},
                 {69, "error", "NetStream.Pause.Failed"},     {16, nullptr, nullptr},
                 {20, nullptr, nullptr},                      {58, nullptr, nullptr},
                 {70, nullptr, nullptr}};
    for (const Case& c : cases) {
        MRStream reply(c.type);
        auto decoded = OverTheWire(reply);
        // A null level marks a type with no status. Its reply still encodes and decodes, but with
        // an empty name and just the three leading values, so there is no information object to
        // look at.
        if (c.level == nullptr) {
            EXPECT_STREQ(decoded->Name(), "") << c.type;
            EXPECT_EQ(decoded->ValueCount(), 3u) << c.type;
            continue;
        }
        EXPECT_STREQ(decoded->Name(), "onStatus") << c.type;
        // onStatus answers no particular call, so it carries transaction id 0 and a null command
        // object.
        EXPECT_EQ(decoded->TransactionId(), 0);
        EXPECT_EQ(decoded->CommandObject()->TypeId(), kAMFNull);
        EXPECT_EQ(Names(decoded->Argument()), (std::vector<std::string>{"level", "code"})) << c.type;
        EXPECT_EQ(Text(decoded->FindArgumentProperty("level")), c.level) << c.type;
        EXPECT_EQ(Text(decoded->FindArgumentProperty("code")), c.code) << c.type;
    }
}

TEST(MRConnect, ReplyTypesGiveTheirInformationObjects)
{
    struct Case {
        uint32_t type;
        const char* name;
        const char* level;
        const char* code;
        const char* description;
    } cases[] = {
        {1, "_result", "status", "NetConnection.Connect.Success", "Connection succeeded."},
        {2, "_result", "status", "NetConnection.Connect.Closed", "Successfully Closed."},
        {3, "_error", "error", "NetConnection.Connect.Failed", "Failed to connect application."},
        {4, "_error", "error", "NetConnection.Connect.Rejected", "You have no authority to access application."},
        {5, "_error", "error", "NetConnection.Connect.AppShutdown", "Application is shutting down."},
        {6, "_error", "error", "NetConnection.Connect.InvalidApp", "Try to connect invalid application."},
    };
    for (const Case& c : cases) {
        MRConnect reply(c.type, 3, 3);
        EXPECT_EQ(reply.m_channel, 3u);
        auto decoded = OverTheWire(reply);
        EXPECT_STREQ(decoded->Name(), c.name);
        // The id is 1 for errors as well, because in RTMP the connect command being answered uses
        // transaction id 1.
        EXPECT_EQ(decoded->TransactionId(), 1);
        EXPECT_EQ(Names(decoded->CommandObject()), (std::vector<std::string>{"qrzVer", "capabilities", "mode"}));
        EXPECT_EQ(Text(decoded->FindCommandProperty("qrzVer")), "QRZ/2.0.0.0");
        EXPECT_EQ(static_cast<AMFNumber*>(decoded->FindCommandProperty("capabilities"))->Value(), 31);
        EXPECT_EQ(Text(decoded->FindArgumentProperty("level")), c.level);
        EXPECT_EQ(Text(decoded->FindArgumentProperty("code")), c.code);
        EXPECT_EQ(Text(decoded->FindArgumentProperty("description")), c.description);
        // Only the success reply adds the object encoding and the version data; the other five
        // types stop after the description.
        if (c.type == 1) {
            EXPECT_EQ(Names(decoded->Argument()),
                      (std::vector<std::string>{"level", "code", "description", "objectEncoding", "data"}));
            EXPECT_EQ(static_cast<AMFNumber*>(decoded->FindArgumentProperty("objectEncoding"))->Value(), 3);
            AMF0ECMAArray* data = dynamic_cast<AMF0ECMAArray*>(decoded->FindArgumentProperty("data"));
            // Fatal, because the next line dereferences the result of the cast, which is null if
            // the property is missing or is not an ECMA array.
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(Text(data->Find("version")), "2.0.0.0");
        } else {
            EXPECT_EQ(Names(decoded->Argument()), (std::vector<std::string>{"level", "code", "description"}));
        }
    }
    // Type 7 is one past the last known type. The builder leaves the name empty and adds no fourth
    // value.
    MRConnect unknown(7, 3, 0);
    EXPECT_STREQ(unknown.Name(), "");
    EXPECT_EQ(unknown.ValueCount(), 3u);
}

TEST(MRConnect, NumbersAreAmf0Doubles)
{
    MRConnect reply(1, 3, 3);
    std::vector<uint8_t> payload;
    OverTheWire(reply, &payload);
    // "capabilities" is followed by marker 0 and the double 31.
    const uint8_t capabilities[] = {0x00, 0x0C, 'c', 'a', 'p', 'a', 'b', 'i', 'l', 'i', 't', 'i', 'e', 's',
                                    0x00, 0x40, 0x3F, 0, 0, 0, 0, 0, 0};
    // The pattern is the name's length 12, its letters, the number marker 0 and the big-endian
    // double: 0x403F gives exponent 4 and fraction 1.9375, and 16 times 1.9375 is 31.
    auto at = std::search(payload.begin(), payload.end(), std::begin(capabilities), std::end(capabilities));
    EXPECT_NE(at, payload.end());
    // 0x11 is the AMF0 marker that switches to AMF3. The search covers each byte of the payload,
    // so a string 17 bytes long added to the reply would fail here too.
    EXPECT_EQ(std::find(payload.begin(), payload.end(), 0x11), payload.end());
}

TEST(MRCall, CarriesNameAndTransactionId)
{
    MRCall reply("_result", 3, 4);
    // The number goes in after the name, the transaction id and the null command object, which
    // makes it the fourth value, the one Argument returns.
    reply.AppendNumber(1);
    auto decoded = OverTheWire(reply);
    EXPECT_STREQ(decoded->Name(), "_result");
    EXPECT_EQ(decoded->m_code, kCmdResult);
    EXPECT_EQ(decoded->TransactionId(), 4);
    EXPECT_EQ(decoded->CommandObject()->TypeId(), kAMFNull);
    EXPECT_EQ(static_cast<AMFNumber*>(decoded->Argument())->Value(), 1);
}
