// The protocol-control part both RTMP connections compose, driven with whole control messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NWMP/NWLogFunctions.h"

#include "MCtrl.h"
#include "PacketParser.h"
#include "ProtocolControl.h"
#include "support/LogCapture.h"

using namespace RTMP;

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the connection that owns a ProtocolControl: a callback notes what it was given,
// and the tests compare those notes after feeding control messages in. Tests clear the notes by
// assigning a fresh RecordingOwner to the same object, so the control under test goes on calling
// the object it was built with.
class RecordingOwner : public ProtocolControl::Owner {
public:
    void OnMessage(PPacket& packet) override
    {
        messages.push_back(packet.m_header.type);
        // Takes the length from the payload itself, not from the header, so bytes left over from
        // an aborted message would show here.
        lengths.push_back(packet.m_payload.GetReadable());
    }
    void OnFramingLost() override { ++framingLost; }
    void AbortStreamChunks(uint32_t chunkStreamId) override { aborted.push_back(chunkStreamId); }
    void ContinueSending() override { ++continued; }
    void SendControl(MBase& message) override
    {
        // Acknowledgements are the one kind kept; another control message sent through here leaves
        // no trace in the notes.
        if (auto* ack = dynamic_cast<MCtrlAckWndSize*>(&message)) acks.push_back(ack->m_nSequenceNumber);
    }
    void OnStreamEvent(uint16_t type, uint32_t streamId) override { streamEvents.push_back({type, streamId}); }
    void OnPingRequest(uint32_t value) override { pings.push_back(value); }

    std::vector<uint32_t> messages;
    std::vector<uint32_t> lengths;
    int framingLost = 0;
    std::vector<uint32_t> aborted;
    int continued = 0;
    std::vector<uint32_t> acks;
    std::vector<std::pair<uint16_t, uint32_t>> streamEvents;
    std::vector<uint32_t> pings;
};

// Network byte order, highest byte first: 4096 becomes 00 00 10 00.
Bytes Be32(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// A two-byte event type followed by a four-byte value, both big-endian: type 6 with value 77 gives
// 00 06 00 00 00 4D.
Bytes UserControl(uint16_t type, uint32_t value)
{
    Bytes bytes = {uint8_t(type >> 8), uint8_t(type)};
    Bytes tail = Be32(value);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

class ProtocolControlTest : public ::testing::Test {
protected:
    ProtocolControlTest() { Make(0, 2); }

    // Replaces the control, so its byte count starts again at zero. The owner, the AMF context and
    // the parser stay the same objects.
    void Make(uint32_t window, uint32_t ackDivisor)
    {
        m_control = std::make_unique<ProtocolControl>(m_owner, m_amf, m_parser, window, ackDivisor, "Test::_Dispatch");
    }

    // One whole message in one chunk of chunk stream 2.
    void Deliver(uint32_t type, const Bytes& payload, uint32_t chunkType = PHeader::kOnlyChunk, uint32_t channel = 2)
    {
        PHeader header;
        header.channel = channel;
        header.type = type;
        // The length is that of the bytes handed over, even for a first or last chunk; a message
        // is partial here by its chunk type alone.
        header.length = static_cast<uint32_t>(payload.size());
        header.chunkType = chunkType;
        m_control->OnChunk(header, payload.data(), header.length);
    }

    RecordingOwner m_owner;
    AMFUtils::AMFContext m_amf;
    PacketParser m_parser{nullptr};
    // Declared last so that it is destroyed first, before the owner, context and parser it was
    // given.
    std::unique_ptr<ProtocolControl> m_control;
};

// An acknowledgement falls due once the bytes received reach the window divided by the divisor:
// 1000000 / 2 = 500000, so 499999 bytes stay silent and one more triggers it.
TEST_F(ProtocolControlTest, AcknowledgesAtTheKindsPointOfTheWindow)
{
    struct Case {
        uint32_t divisor;
        uint32_t window;
        uint32_t before;  // bytes that do not yet call for an acknowledgement
    } cases[] = {{2, 1000000, 499999}, {1, 1000000, 999999}, {2, 2500000, 1249999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        m_owner = RecordingOwner();
        // A new control for each case, as bytes counted in the previous one would shift the point.
        Make(c.window, c.divisor);
        m_control->CountReceived(c.before);
        EXPECT_TRUE(m_owner.acks.empty());
        m_control->CountReceived(1);
        ASSERT_EQ(m_owner.acks.size(), 1u);
        EXPECT_EQ(m_owner.acks[0], c.before + 1);
        // The next one comes a whole step later, carrying the total.
        m_control->CountReceived(c.before + 1);
        ASSERT_EQ(m_owner.acks.size(), 2u);
        // The number sent is the running total, not the bytes since the last one: 500000 first,
        // then 1000000 in the first case.
        EXPECT_EQ(m_owner.acks[1], 2 * (c.before + 1));
    }
}

TEST_F(ProtocolControlTest, NothingIsCountedWithoutAWindow)
{
    // With a window of 0 these bytes are dropped from the count altogether. Had they been kept,
    // the acknowledgement below would carry 5000500 instead of 500.
    m_control->CountReceived(5000000);
    EXPECT_EQ(m_control->GetBytesReceived(), 0u);
    EXPECT_TRUE(m_owner.acks.empty());
    // The peer's Window Acknowledgement Size turns them on.
    Deliver(5, Be32(1000));
    EXPECT_EQ(m_control->GetWindowAckSize(), 1000u);
    m_control->CountReceived(500);
    EXPECT_EQ(m_owner.acks, std::vector<uint32_t>{500});
}

// Types 0 and 4 reach the stream handler and 6 the ping handler, with their value. Types 7, 26 and
// 27 are consumed silently, while 5 and 9 leave a warning.
TEST_F(ProtocolControlTest, UserControlEventsGoWhereTheirTypeSays)
{
    struct Case {
        uint16_t type;
        bool streamEvent;
        bool ping;
        bool logged;
    } cases[] = {
        {0, true, false, false},  {4, true, false, false},  {5, false, false, true}, {6, false, true, false},
        {7, false, false, false}, {26, false, false, false}, {27, false, false, false}, {9, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_owner = RecordingOwner();
        // Opened anew per case, so a warning logged for one type is not taken for another's.
        RTMPTest::LogCapture log;
        Deliver(4, UserControl(c.type, 77));
        EXPECT_EQ(m_owner.streamEvents.size(), c.streamEvent ? 1u : 0u);
        if (c.streamEvent) {
            EXPECT_EQ(m_owner.streamEvents[0], std::make_pair(c.type, 77u));
        }
        EXPECT_EQ(m_owner.pings, c.ping ? std::vector<uint32_t>{77} : std::vector<uint32_t>{});
        EXPECT_EQ(log.Contains(NW::NW_LOG_WARNING, "Unrecognized user control type, ignored!"), c.logged);
        // User control stays inside the control part, even for a type it does not recognize.
        EXPECT_TRUE(m_owner.messages.empty());
    }
}

TEST_F(ProtocolControlTest, ChunkSizesOutsideTheLimitsAreIgnoredOrEndTheFraming)
{
    // A size of 0 is ignored: the default stays and the framing goes on, as the zero framingLost
    // count further down confirms.
    Deliver(1, Be32(0));
    EXPECT_EQ(m_parser.GetChunkSize(), PacketParser::kDefaultChunkSize);
    Deliver(1, Be32(4096));
    EXPECT_EQ(m_parser.GetChunkSize(), 4096u);
    EXPECT_EQ(m_owner.framingLost, 0);
    // One past the largest message size is reported as lost framing, and the size accepted before
    // it, 4096, stays in force.
    Deliver(1, Be32(PacketParser::kDefaultMaxMessageSize + 1));
    EXPECT_EQ(m_owner.framingLost, 1);
    EXPECT_EQ(m_parser.GetChunkSize(), 4096u);
}

TEST_F(ProtocolControlTest, AbortDropsThePartialMessageEverywhere)
{
    // Leaves 100 bytes of an unfinished message on chunk stream 3 for the abort to discard.
    Deliver(20, Bytes(100, 1), PHeader::kFirstChunk, 3);
    Deliver(2, Be32(3));
    EXPECT_EQ(m_owner.aborted, std::vector<uint32_t>{3});
    // The message that follows on that chunk stream holds only its own bytes.
    Deliver(20, Bytes(10, 2), PHeader::kLastChunk, 3);
    EXPECT_EQ(m_owner.messages, std::vector<uint32_t>{20});
    // It would be 110 if the parser had kept the first 100 bytes.
    EXPECT_EQ(m_owner.lengths, std::vector<uint32_t>{10});
}

TEST_F(ProtocolControlTest, AcknowledgementsContinueSendingAndOtherMessagesGoToTheConnection)
{
    Deliver(3, Be32(1234));
    // The first four bytes are the bandwidth, 00 08 00 00 = 0x80000; the fifth is the limit type.
    Deliver(6, {0, 8, 0, 0, 2});
    Deliver(7, Bytes(4, 0));
    Deliver(8, Bytes(3, 0));
    Deliver(20, Bytes(3, 0));
    EXPECT_EQ(m_owner.continued, 1);
    EXPECT_EQ(m_control->GetPeerBandwidth(), 0x80000u);
    EXPECT_EQ(m_owner.messages, (std::vector<uint32_t>{8, 20}));
    // The three messages handled internally count as well as the two passed on.
    EXPECT_EQ(m_control->GetMessagesReceived(), 5u);
}

} // namespace
