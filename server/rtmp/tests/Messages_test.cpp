// RTMP messages: protocol control, user control, commands and shared objects.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "MCommand.h"
#include "MCtrl.h"
#include "MSharedObject.h"
#include "PPacket.h"

using namespace RTMP;
using namespace AMFUtils;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks the message classes against payload bytes written out by hand and by encoding a message
// and decoding it again. One helper wraps raw bytes in a packet as if it had been received,
// another encodes a message and checks the header it gets, and the payload is copied out without
// being consumed, so the same packet can still be decoded. The cases cover control messages,
// commands and shared objects, including empty, cut-off and undecodable input.
Bytes PayloadOf(PPacket& packet)
{
    Bytes bytes(packet.m_payload.GetReadable());
    packet.m_payload.Peek(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// The channel, timestamp and stream id are fixed, and the timestamp 77 is what the header test
// looks for later. The length always matches the payload, so a test that wants bad input must put
// it in the bytes themselves.
std::unique_ptr<PPacket> Packet(uint32_t type, const Bytes& payload)
{
    auto packet = std::make_unique<PPacket>();
    packet->m_header.type = type;
    packet->m_header.channel = 3;
    packet->m_header.timestamp = 77;
    packet->m_header.streamId = 1;
    packet->m_header.length = static_cast<uint32_t>(payload.size());
    packet->m_payload.Write(payload.data(), static_cast<uint32_t>(payload.size()));
    return packet;
}

// Besides returning the payload, this checks for each message that the header takes its type from
// the message, that its length is the number of bytes written, and that the chunk type is
// kOnlyChunk.
Bytes Encoded(MBase& message, AMFContext& context)
{
    PPacket packet;
    EXPECT_TRUE(EncodeMessage(&context, packet, message));
    EXPECT_EQ(packet.m_header.type, message.m_type);
    EXPECT_EQ(packet.m_header.length, packet.m_payload.GetReadable());
    EXPECT_EQ(packet.m_header.chunkType, PHeader::kOnlyChunk);
    return PayloadOf(packet);
}

} // namespace

TEST(ControlMessages, PayloadsOfEveryKind)
{
    AMFContext context;
    struct Case {
        std::unique_ptr<MBase> message;
        Bytes payload;
    };
    // Filled with push_back because an initializer list would have to copy the cases, and a
    // unique_ptr cannot be copied.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<MCtrlChunkSize>(4096), {0, 0, 0x10, 0}});
    cases.push_back({std::make_unique<MCtrlChunkAbort>(5), {0, 0, 0, 5}});
    cases.push_back({std::make_unique<MCtrlAckWndSize>(0x01020304), {1, 2, 3, 4}});
    // The numbers go out big-endian: 2500000 is 0x2625A0, so the four bytes are 00 26 25 A0. The
    // bandwidth message below adds one byte for its limit type.
    cases.push_back({std::make_unique<MCtrlSetWndSize>(2500000), {0x00, 0x26, 0x25, 0xA0}});
    cases.push_back({std::make_unique<MCtrlSetBandWidth>(2500000, MCtrlSetBandWidth::kDynamic),
                     {0x00, 0x26, 0x25, 0xA0, 2}});
    // A user control payload is a two-byte event type and a four-byte stream id. Setting the
    // buffer length adds four more bytes, where 3000 is 0x0BB8.
    cases.push_back({std::make_unique<MCtrlUserCtrl>(MCtrlUserCtrl::kStreamBegin, 1), {0, 0, 0, 0, 0, 1}});
    cases.push_back({std::make_unique<MCtrlUserCtrl>(MCtrlUserCtrl::kSetBufferLength, 1, 3000),
                     {0, 3, 0, 0, 0, 1, 0, 0, 0x0B, 0xB8}});
    for (Case& c : cases) {
        // RTMP reserves chunk stream 2 for control messages, so each kind has to pick it without
        // being told.
        EXPECT_EQ(c.message->m_channel, 2u);
        EXPECT_EQ(Encoded(*c.message, context), c.payload) << c.message->m_type;
    }
}

TEST(ControlMessages, DecodeTakesTheHeaderAndFailsOnEmptyPayload)
{
    AMFContext context;
    MCtrlUserCtrl user;
    auto packet = Packet(4, {0, 3, 0, 0, 0, 1, 0, 0, 0x0B, 0xB8});
    ASSERT_TRUE(DecodeMessage(&context, user, *packet));
    EXPECT_EQ(user.m_eventType, MCtrlUserCtrl::kSetBufferLength);
    EXPECT_EQ(user.m_bufferLength, 3000u);
    EXPECT_EQ(user.m_timestamp, 77u);
    // Two bytes of event type, four of stream id and four of buffer length.
    EXPECT_EQ(user.m_length, 10u);

    MCtrlChunkSize size;
    auto chunk = Packet(1, {0, 0, 0x10, 0});
    ASSERT_TRUE(DecodeMessage(&context, size, *chunk));
    EXPECT_EQ(size.m_nChunkSize, 4096u);

    // Both messages were decoded successfully above, so this also shows that an object that
    // already holds values still reports failure on an empty payload.
    for (MBase* message : std::initializer_list<MBase*>{&size, &user}) {
        auto empty = Packet(message->m_type, {});
        EXPECT_FALSE(DecodeMessage(&context, *message, *empty));
    }
    // This message can be neither decoded nor encoded, even when the payload is not empty.
    MCtrlInterServer inter;
    auto some = Packet(7, {1});
    EXPECT_FALSE(DecodeMessage(&context, inter, *some));
    PPacket out;
    EXPECT_FALSE(EncodeMessage(&context, out, inter));
}

// Code 2 belongs to "call" and is also the answer for a name that is not recognised, such as
// "Connect" with a capital, "getStreamLength" or the empty string.
TEST(CommandMessages, CodesAreExactAndCaseSensitive)
{
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"connect", 1},  {"Connect", 2},       {"call", 2},         {"createStream", 3}, {"play2", 6},
                 {"FCPublish", 12}, {"publish", 13},    {"pauseRaw", 17},    {"onStatus", 19},    {"_result", 20},
                 {"_error", 21},    {"_warning", 22},   {"adminSvr", 23},    {"", 2},             {"getStreamLength", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CommandCodeOf(c.name), c.code) << c.name;
}

TEST(CommandMessages, EncodeAndDecodeConnect)
{
    AMFContext context;
    MCommand connect(3, 0, 0);
    connect.SetName("connect");
    connect.SetTransactionId(1);
    connect.SetCommandString("app", "live");
    connect.SetCommandNumber("objectEncoding", 0);
    connect.SetCommandBool("fpad", false);
    // Setting "app" a second time replaces "live" instead of adding a second property, so "vod" is
    // what must come back.
    connect.SetCommandString("app", "vod");
    connect.AppendString("extra");
    PPacket packet;
    ASSERT_TRUE(EncodeMessage(&context, packet, connect));
    EXPECT_EQ(packet.m_header.type, 20u);

    MCommand decoded;
    ASSERT_TRUE(DecodeMessage(&context, decoded, packet));
    EXPECT_STREQ(decoded.Name(), "connect");
    EXPECT_EQ(decoded.m_code, kCmdConnect);
    EXPECT_EQ(decoded.TransactionId(), 1);
    // The name, the transaction id, the command object and the appended "extra".
    ASSERT_EQ(decoded.ValueCount(), 4u);
    EXPECT_EQ(static_cast<AMFString*>(decoded.FindCommandProperty("app"))->Text(), "vod");
    EXPECT_EQ(decoded.FindCommandProperty("App"), nullptr);
    EXPECT_EQ(static_cast<AMFString*>(decoded.Argument())->Text(), "extra");
    // The argument here is a string, which has no properties, so the lookup gives null instead of
    // failing.
    EXPECT_EQ(decoded.FindArgumentProperty("x"), nullptr);
    // The caller owns the clone, hence the unique_ptr.
    std::unique_ptr<MCommand> copy(decoded.Clone());
    EXPECT_EQ(static_cast<AMFString*>(copy->FindCommandProperty("app"))->Text(), "vod");
}

TEST(CommandMessages, Amf3CommandWithLeadingZeroDecodesLikeType20)
{
    AMFContext context;
    MCommand plain(3, 0, 0);
    plain.SetName("play");
    plain.SetTransactionId(4);
    plain.AppendString("x");
    PPacket packet;
    ASSERT_TRUE(EncodeMessage(&context, packet, plain));
    Bytes payload = PayloadOf(packet);
    // An AMF3 command, type 17, carries one zero byte ahead of values that are otherwise encoded
    // like those of type 20.
    Bytes amf3 = {0x00};
    amf3.insert(amf3.end(), payload.begin(), payload.end());

    auto type17 = Packet(17, amf3);
    MCommand decoded;
    ASSERT_TRUE(DecodeMessage(&context, decoded, *type17));
    EXPECT_TRUE(decoded.m_amf3);
    EXPECT_EQ(decoded.m_code, kCmdPlay);
    EXPECT_EQ(decoded.TransactionId(), 4);
    // Index 3 is right although the test never set a command object: a new command already holds a
    // name, a transaction id and a null there.
    EXPECT_EQ(static_cast<AMFString*>(decoded.ValueAt(3))->Text(), "x");
    // Sent again it is a plain command: type 20, no leading byte.
    PPacket again;
    ASSERT_TRUE(EncodeMessage(&context, again, decoded));
    EXPECT_EQ(again.m_header.type, 20u);
    EXPECT_EQ(PayloadOf(again), payload);
}

TEST(CommandMessages, UndecodableValueKeepsTheValuesBefore)
{
    AMFContext context;
    // The string "play" is complete, but the marker 0x0D after it does not decode.
    auto packet = Packet(20, {0x02, 0x00, 0x04, 'p', 'l', 'a', 'y', 0x0D, 0x05});
    MCommand decoded;
    EXPECT_FALSE(DecodeMessage(&context, decoded, *packet));
    // A new command starts with three values, so a count of 1 shows that decoding replaces them
    // and keeps just what it read. The code is set from the name even though the decode as a whole
    // fails.
    EXPECT_EQ(decoded.ValueCount(), 1u);
    EXPECT_EQ(decoded.m_code, kCmdPlay);
    MCommand none;
    auto empty = Packet(20, {});
    // Unlike a control message, a command with an empty payload decodes successfully and reads as
    // having no name and id 0.
    EXPECT_TRUE(DecodeMessage(&context, none, *empty));
    EXPECT_STREQ(none.Name(), "");
    EXPECT_EQ(none.TransactionId(), 0);
}

TEST(CommandMessages, ValueOfKindFillsAndReplaces)
{
    MCommand command;
    ASSERT_EQ(command.ValueCount(), 3u);
    command.SetArgumentToNumber(5);
    // The command has four values here, indexes 0 to 3. Asking for index 5 fills index 4 with a
    // null and creates the string at 5, giving six.
    AMFVar* fifth = command.ValueOfKind(5, kAMFString);
    EXPECT_EQ(command.ValueCount(), 6u);
    EXPECT_EQ(command.ValueAt(4)->TypeId(), kAMFNull);
    EXPECT_EQ(fifth->TypeId(), kAMFString);
    EXPECT_EQ(static_cast<AMFNumber*>(command.Argument())->Value(), 5);
    command.SetArgumentUndefined();
    EXPECT_EQ(command.Argument()->TypeId(), kAMFUndefined);
    // Setting a property on an undefined argument turns it into an object. The second setter must
    // add to that object, since "code" is still expected after "n" is set.
    command.SetArgumentString("code", "a");
    command.SetArgumentNumber("n", 2);
    EXPECT_EQ(static_cast<AMFString*>(command.FindArgumentProperty("code"))->Text(), "a");
}

TEST(SharedObjectMessages, PersistenceComesFromFlagsTwo)
{
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        Bytes payload = {0x00, 0x02, 's', 'o', 0, 0, 0, 9, 0, 0, 0, static_cast<uint8_t>(flags), 0, 0, 0, 0};
        auto packet = Packet(19, payload);
        AMFContext context;
        MSharedObject message;
        ASSERT_TRUE(DecodeMessage(&context, message, *packet));
        EXPECT_EQ(message.m_name, "so");
        EXPECT_EQ(message.m_version, 9u);
        // The flags are compared as a whole number: 3 has the same bit set as 2 but does not make
        // the object persistent.
        EXPECT_EQ(message.m_persistent, flags == 2) << flags;
    }
}

TEST(SharedObjectMessages, StatusEventValueIsConsumed)
{
    // A status event (7) with name and value, then a success event (5): both decode.
    Bytes payload = {0x00, 0x01, 'x', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0,
                     7, 0, 0, 0, 10, 0x00, 0x01, 'c', 0x02, 0x00, 0x04, 'f', 'u', 'l', 'l',
                     5, 0, 0, 0, 3, 0x00, 0x01, 'k'};
    // The status body is 10 bytes, three for the name "c" and seven for the string "full". If the
    // value were left unread, the next event would start at its marker instead of at the 5.
    auto packet = Packet(19, payload);
    AMFContext context;
    MSharedObject message;
    ASSERT_TRUE(DecodeMessage(&context, message, *packet));
    ASSERT_EQ(message.Events().size(), 2u);
    MSOEvent* status = message.Events()[0];
    EXPECT_EQ(status->m_type, MSOEvent::kStatus);
    EXPECT_STREQ(status->Name(), "c");
    ASSERT_NE(status->Value(), nullptr);
    EXPECT_EQ(static_cast<AMFString*>(status->Value())->Text(), "full");
    EXPECT_STREQ(message.Events()[1]->Name(), "k");
}

TEST(SharedObjectMessages, EventBodyLengthBoundsEveryEvent)
{
    // A body length past the data fails instead of reading beyond it.
    Bytes payload = {0x00, 0x01, 'x', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 50, 0x00, 0x01, 'k'};
    // The event claims 50 bytes of body, but three follow.
    auto packet = Packet(19, payload);
    AMFContext context;
    MSharedObject message;
    EXPECT_FALSE(DecodeMessage(&context, message, *packet));
}

TEST(SharedObjectMessages, EventsRoundTrip)
{
    AMFContext context;
    MSharedObject message;
    message.m_name = "chat";
    message.m_version = 3;
    message.m_persistent = true;
    message.AddEvent(new MSOEvent(MSOEvent::kUse));
    MSOEvent* change = new MSOEvent(MSOEvent::kChange);
    change->SetProperty("a", new AMFNumber(1));
    change->SetProperty("b", new AMFString("t"));
    // Replaces the value of "a" in its place, so the order stays "a" then "b" and the first entry
    // carries 2.
    change->SetProperty("a", new AMFNumber(2));
    message.AddEvent(change);
    MSOEvent* send = new MSOEvent(MSOEvent::kSendMessage);
    // For a sent message, the value is the handler name and the added values are its arguments.
    // They are kept apart, so after decoding Values holds the 9 alone.
    send->SetValue(new AMFString("onMsg"));
    EXPECT_TRUE(send->AddValue(new AMFNumber(9)));
    message.AddEvent(send);
    MSOEvent* status = new MSOEvent(MSOEvent::kStatus);
    status->SetName("code");
    status->SetValue(new AMFString("error"));
    message.AddEvent(status);
    MSOEvent* removed = new MSOEvent(MSOEvent::kRemove);
    removed->SetName("a");
    message.AddEvent(removed);
    // A remove event carries just a name, so it refuses further values.
    EXPECT_FALSE(removed->AddValue(new AMFNull));

    PPacket packet;
    ASSERT_TRUE(EncodeMessage(&context, packet, message));
    EXPECT_EQ(packet.m_header.type, 19u);
    MSharedObject decoded;
    ASSERT_TRUE(DecodeMessage(&context, decoded, packet));
    EXPECT_EQ(decoded.m_name, "chat");
    EXPECT_TRUE(decoded.m_persistent);
    // The change event's two entries become two events.
    ASSERT_EQ(decoded.Events().size(), 6u);
    // Splitting the change event moves the later ones up by one: use is at 0, "a" at 1, "b" at 2,
    // the sent message at 3, the status at 4 and the removal at 5.
    EXPECT_EQ(decoded.Events()[0]->m_type, MSOEvent::kUse);
    ASSERT_EQ(decoded.Events()[1]->Values().size(), 1u);
    AMFTableEntry* entry = static_cast<AMFTableEntry*>(decoded.Events()[1]->Values()[0]);
    EXPECT_EQ(entry->m_name, "a");
    EXPECT_EQ(static_cast<AMFNumber*>(entry->m_value)->Value(), 2);
    EXPECT_EQ(decoded.Events()[2]->m_type, MSOEvent::kChange);
    EXPECT_EQ(static_cast<AMFString*>(decoded.Events()[3]->Value())->Text(), "onMsg");
    ASSERT_EQ(decoded.Events()[3]->Values().size(), 1u);
    EXPECT_EQ(static_cast<AMFString*>(decoded.Events()[4]->Value())->Text(), "error");
    EXPECT_STREQ(decoded.Events()[5]->Name(), "a");
    std::unique_ptr<MSharedObject> copy(decoded.Clone());
    EXPECT_EQ(copy->Events().size(), 6u);
}
