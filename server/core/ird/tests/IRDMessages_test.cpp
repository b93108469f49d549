/*
 * Checks how IRD control messages and commands turn into payload bytes and back, and how
 * transaction ids are handed out and secrets compared. Fill builds a packet as a receiver would
 * hold it, and PayloadOf encodes a message and drains the result, so both directions can be
 * written as literal byte lists. Control values are big-endian integers, while a command is a row
 * of values that each start with a marker byte. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"

#include "IRDFScalars.h"
#include "IRDFString.h"
#include "IRDFTable.h"
#include "IRDMCmd.h"
#include "IRDMCtrl.h"
#include "IRDStatus.h"
#include "TransactionTable.h"

using namespace IRD;
using Bytes = std::vector<uint8_t>;

namespace {

// The packet is reset first, and the header length is set to match the payload, so a short payload
// is a complete but small message and not a partly received one.
void Fill(IRDPacket& packet, uint8_t type, const Bytes& payload)
{
    packet.Reset();
    packet.m_header.type = type;
    packet.m_header.length = static_cast<uint32_t>(payload.size());
    packet.m_payload.Write(payload.data(), static_cast<uint32_t>(payload.size()));
}

Bytes PayloadOf(IRDMsg& message, IRDHeader* header = nullptr)
{
    IRDPacket packet;
    // A nonfatal check is needed because this function returns a value, and ASSERT_TRUE works only
    // in functions returning void.
    EXPECT_TRUE(message.Encode(packet));
    if (header != nullptr)
        *header = packet.m_header;
    Bytes bytes(packet.m_payload.GetReadable());
    packet.m_payload.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

} // namespace

TEST(IRDMessages, ControlMessagesEncodeBigEndian)
{
    IRDMCtrlChunkSize chunkSize(4096);
    IRDMCtrlAckWndSize ack(0x01020304);
    IRDMCtrlSetWndSize window(1000);
    IRDMCtrlUserCtrl ping(IRDMCtrlUserCtrl::kPing, 0x11223344);
    IRDMCtrlUserCtrl three(3, 1);
    // Event 3 carries a second value, which makes its payload ten bytes long where the ping has
    // six.
    three.m_value2 = 2;
    IRDMSetIP setIp;
    setIp.m_host = "ab";
    setIp.m_port = 1936;
    struct Case {
        IRDMsg* message;
        uint8_t type;
        Bytes payload;
    };
    // The numbers can be checked by hand: 4096 is 0x1000, 1000 is 0x03E8 and port 1936 is 0x0790.
    // The host text has a two-byte length in front, and a user control message starts with a
    // two-byte event.
    const Case cases[] = {
        {&chunkSize, 1, {0, 0, 0x10, 0}},
        {&ack, 3, {1, 2, 3, 4}},
        {&window, 5, {0, 0, 0x03, 0xE8}},
        {&ping, 4, {0, 5, 0x11, 0x22, 0x33, 0x44}},
        {&three, 4, {0, 3, 0, 0, 0, 1, 0, 0, 0, 2}},
        {&setIp, 8, {0, 2, 'a', 'b', 0x07, 0x90}},
    };
    for (const Case& c : cases) {
        IRDHeader header;
        EXPECT_EQ(PayloadOf(*c.message, &header), c.payload) << int(c.type);
        EXPECT_EQ(header.type, c.type);
        EXPECT_EQ(header.length, c.payload.size());
        EXPECT_EQ(header.streamId, 0u);
    }
}

TEST(IRDMessages, ShortControlPayloadsDoNotDecode)
{
    struct Case {
        const char* what;
        std::unique_ptr<IRDMsg> message;
        Bytes payload;
        bool decodes;
    };
    // The cases are added one by one because an initializer list copies its elements, and a
    // unique_ptr cannot be copied.
    std::vector<Case> cases;
    cases.push_back({"empty window size", std::make_unique<IRDMCtrlSetWndSize>(), {}, false});
    cases.push_back({"empty chunk size", std::make_unique<IRDMCtrlChunkSize>(), {}, false});
    cases.push_back({"empty abort", std::make_unique<IRDMCtrlChunkAbort>(), {}, false});
    cases.push_back({"empty acknowledgement", std::make_unique<IRDMCtrlAckWndSize>(), {0, 0, 1}, false});
    cases.push_back({"user control without value", std::make_unique<IRDMCtrlUserCtrl>(), {0, 5, 0}, false});
    cases.push_back({"event 3 without second value", std::make_unique<IRDMCtrlUserCtrl>(), {0, 3, 0, 0, 0, 1}, false});
    cases.push_back({"set-address host of 260 bytes", std::make_unique<IRDMSetIP>(), {0x01, 0x04}, false});
    cases.push_back({"update of four values", std::make_unique<IRDMUpdate>(), Bytes(16, 0), false});
    cases.push_back({"update of five values", std::make_unique<IRDMUpdate>(), Bytes(20, 0), true});
    // Case 6 is the set-address message. Its length bytes 0x01 0x04 mean 260, and the resize keeps
    // them and adds 260 host bytes and two port bytes. The payload is thus complete, so it must be
    // refused for the host's length and not for missing data.
    cases[6].payload.resize(2 + 260 + 2, 'h');
    for (Case& c : cases) {
        IRDPacket packet;
    Fill(packet, c.message->m_type, c.payload);
        EXPECT_EQ(c.message->Decode(packet), c.decodes) << c.what;
    }
    IRDMCtrlSetWndSize window(77);
    IRDPacket empty;
    Fill(empty, 5, {});
    window.Decode(empty);
    // A failed decode must leave the earlier value in place.
    EXPECT_EQ(window.m_value, 77u);
}

TEST(IRDMessages, CommandDecodeCases)
{
    struct Case {
        const char* what;
        Bytes payload;
        size_t items;
        std::string name;
        uint32_t id;
        bool intact;
    };
    // Marker 0x06 is a text with a one-byte length and 0x05 an eight-byte floating-point number,
    // so 0x40 0x08 followed by zeros is 3.0, giving id 3. The name slot exists even for an empty
    // payload, hence one item there. Values cut off by the end of the payload still count as
    // items, but make Decode return false.
    const Case cases[] = {
        {"name only", {0x06, 0x04, 't', 'e', 's', 't'}, 1, "test", 0, true},
        {"empty payload", {}, 1, "", 0, true},
        {"name, id and null", {0x06, 0x01, 'x', 0x05, 0x40, 0x08, 0, 0, 0, 0, 0, 0, 0x01}, 3, "x", 3, true},
        // The unknown marker leaves a slot; its body (a text) is read as the next value.
        {"unknown marker", {0x06, 0x01, 'x', 0x0E, 0x06, 0x01, 'y'}, 3, "x", 0, true},
        {"text past the payload", {0x06, 0x09, 'x'}, 1, "", 0, false},
        {"object past the payload", {0x06, 0x01, 'x', 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x05, 'a'}, 3, "x", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRDPacket packet;
    Fill(packet, IRDMCmd::kType, c.payload);
        packet.m_header.streamId = 7;
        IRDMCmd command;
        EXPECT_EQ(command.Decode(packet), c.intact);
        EXPECT_EQ(command.Items().size(), c.items);
        EXPECT_EQ(command.GetName(), c.name);
        EXPECT_EQ(command.GetTransactionId(), c.id);
        EXPECT_EQ(command.GetCommandMember("a"), nullptr);
        EXPECT_EQ(command.GetArgMember("a"), nullptr);
        EXPECT_EQ(command.m_streamId, 7u);
    }
    IRDPacket packet;
    Fill(packet, IRDMCmd::kType, {0x06, 0x01, 'x', 0x0E, 0x06, 0x01, 'y'});
    IRDMCmd command;
    command.Decode(packet);
    // The unknown marker leaves a null pointer in the list, so code that walks the items must
    // check each one before using it.
    EXPECT_EQ(command.Items()[1], nullptr);
    EXPECT_EQ(dynamic_cast<IRDFString*>(command.Items()[2])->m_text, "y");
}

TEST(IRDMessages, CommandsEncodeTheirItemsBackToBack)
{
    IRDMCmd command;
    command.SetName("connect");
    command.SetTransactionId(1);
    command.AddCommandString("token", "t");
    command.AddArgString("code", "c");
    command.AddArgBytes("raw", "\x01", 1);
    IRDHeader header;
    Bytes payload = PayloadOf(command, &header);
    // The name comes first, then id 1 as the floating-point number 0x3FF0 followed by zeros, then
    // the command object and the argument object. Each object starts with 0x0A, lists its members
    // as key length, key and value, and ends with 0x00 0x00 0x09.
    Bytes expected = {0x06, 0x07, 'c', 'o', 'n', 'n', 'e', 'c', 't', 0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,
                      0x0A, 0x05, 't', 'o', 'k', 'e', 'n', 0x06, 0x01, 't', 0x00, 0x00, 0x09,
                      0x0A, 0x04, 'c', 'o', 'd', 'e', 0x06, 0x01, 'c', 0x03, 'r', 'a', 'w', 0x0C, 0x01, 0x01,
                      0x00, 0x00, 0x09};
    EXPECT_EQ(payload, expected);
    EXPECT_EQ(header.type, IRDMCmd::kType);

    // Decoding gives the same accessors back, and a clone is independent of its original.
    IRDPacket packet;
    Fill(packet, IRDMCmd::kType, payload);
    IRDMCmd decoded;
    ASSERT_TRUE(decoded.Decode(packet));
    std::unique_ptr<IRDMCmd> copy(decoded.Clone());
    // Renaming the original after cloning would show up in the copy if the two shared their items.
    decoded.SetName("other");
    EXPECT_EQ(copy->GetName(), "connect");
    EXPECT_EQ(copy->GetTransactionId(), 1u);
    EXPECT_EQ(copy->GetCommandText("token"), "t");
    EXPECT_EQ(copy->GetArgText("code"), "c");
    EXPECT_EQ(PayloadOf(*copy), expected);

    // A command object of another kind is replaced by an object.
    IRDMCmd defaults;
    EXPECT_NE(dynamic_cast<IRDFNull*>(defaults.Items()[IRDMCmd::kCommandObject]), nullptr);
    defaults.AddCommandString("k", "v");
    EXPECT_EQ(defaults.GetCommandText("k"), "v");
    defaults.SetTransactionId(0xFFFFFFFF);
    // The largest 32-bit id must come back unchanged. Ids are encoded as eight-byte floating-point
    // numbers, which hold every 32-bit integer exactly.
    EXPECT_EQ(defaults.GetTransactionId(), 0xFFFFFFFFu);
}

TEST(IRDMessages, TransactionIdsCountFromOneAgainOnceTheTableIsEmpty)
{
    TransactionTable table;
    EXPECT_EQ(table.Add("connect", nullptr), 1u);
    // Names longer than kMaxNameLength are cut to that length when stored, as the record taken
    // below shows.
    EXPECT_EQ(table.Add(std::string(300, 'n'), nullptr), 2u);
    TransactionTable::Record record;
    ASSERT_TRUE(table.Take(2, record));
    EXPECT_EQ(record.name.size(), TransactionTable::kMaxNameLength);
    // Take removes the record, so a second answer with the same id finds nothing.
    EXPECT_FALSE(table.Take(2, record));
    // Id 1 is still pending, so counting goes on with 3 and the freed 2 is not given out again.
    // Only after 1 and 3 are taken does it restart at 1.
    EXPECT_EQ(table.Add("again", nullptr), 3u);
    EXPECT_TRUE(table.Take(1, record));
    EXPECT_TRUE(table.Take(3, record));
    EXPECT_EQ(table.Add("fresh", nullptr), 1u);
}

TEST(IRDMessages, SecretsCompareByteForByte)
{
    EXPECT_TRUE(SecretEquals("token", "token"));
    EXPECT_FALSE(SecretEquals("token", "Token"));
    EXPECT_FALSE(SecretEquals("token", "token2"));
    EXPECT_FALSE(SecretEquals("", "token"));
    // The explicit length of 3 keeps the bytes behind the embedded null. A comparison that stopped
    // at the null would call the next pair equal too.
    EXPECT_TRUE(SecretEquals(std::string("a\0b", 3), std::string("a\0b", 3)));
    EXPECT_FALSE(SecretEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}
