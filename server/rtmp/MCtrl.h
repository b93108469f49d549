/*
 * Models the RTMP messages of types 1 to 7 as small classes whose constructors fix the type number
 * and the header passed to MBase. The four messages with a single 32-bit value share one Decode
 * and Encode, which reach the value through the virtual Field(). User control and bandwidth
 * messages carry fields of other widths, so each has its own pair. The values are public members:
 * a sender fills them before Encode, and a receiver reads them after Decode.
 */
#pragma once
// Protocol control and user control messages: channel 2, timestamp 0, stream id 0.
#include "MBase.h"

namespace RTMP {

// Messages with one 32-bit big-endian field.
class MCtrlValue : public MBase {
public:
    bool Decode(PPacket& packet) override;
    bool Encode(PPacket& packet) override;

protected:
    explicit MCtrlValue(uint32_t type) : MBase(type, 2, 0, 0) {}
    // Returns a reference, not a copy, so the shared code can store a decoded value in the derived
    // class's member as well as read it for encoding.
    virtual uint32_t& Field() = 0;
};

class MCtrlChunkSize : public MCtrlValue {
public:
    explicit MCtrlChunkSize(uint32_t chunkSize = 0) : MCtrlValue(1), m_nChunkSize(chunkSize) {}
    void Dump() override;
    uint32_t m_nChunkSize;

private:
    uint32_t& Field() override { return m_nChunkSize; }
};

class MCtrlChunkAbort : public MCtrlValue {
public:
    explicit MCtrlChunkAbort(uint32_t chunkStreamId = 0) : MCtrlValue(2), m_nChunkStreamId(chunkStreamId) {}
    void Dump() override;
    uint32_t m_nChunkStreamId;

private:
    uint32_t& Field() override { return m_nChunkStreamId; }
};

// Type 3 is RTMP's acknowledgement: its value is the number of bytes received so far. The window
// size itself travels in type 5, below.
class MCtrlAckWndSize : public MCtrlValue {
public:
    explicit MCtrlAckWndSize(uint32_t sequence = 0) : MCtrlValue(3), m_nSequenceNumber(sequence) {}
    void Dump() override;
    uint32_t m_nSequenceNumber;

private:
    uint32_t& Field() override { return m_nSequenceNumber; }
};

class MCtrlSetWndSize : public MCtrlValue {
public:
    explicit MCtrlSetWndSize(uint32_t windowSize = 0) : MCtrlValue(5), m_nWindowSize(windowSize) {}
    void Dump() override;
    uint32_t m_nWindowSize;

private:
    uint32_t& Field() override { return m_nWindowSize; }
};

class MCtrlUserCtrl : public MBase {
public:
    enum Event : uint16_t {
        kStreamBegin = 0,
        kStreamEof = 1,
        kStreamDry = 2,
        kSetBufferLength = 3,
        kStreamIsRecorded = 4,
        // Players answer a ping request of type 6 with type 7 and ignore type 5.
        kPingRequest = 6,
        kPingResponse = 7,
    };
    MCtrlUserCtrl(uint16_t eventType = 0, uint32_t eventData = 0, uint32_t bufferLength = 0)
        : MBase(4, 2, 0, 0), m_eventType(eventType), m_eventData(eventData), m_bufferLength(bufferLength)
    {
    }
    bool Decode(PPacket& packet) override;
    bool Encode(PPacket& packet) override;
    void Dump() override;

    uint16_t m_eventType;
    uint32_t m_eventData;
    // Kept apart from m_eventData because kSetBufferLength carries two values, the stream id and
    // then the buffer length in milliseconds.
    uint32_t m_bufferLength;
};

class MCtrlSetBandWidth : public MBase {
public:
    enum LimitType : uint8_t { kHard = 0, kSoft = 1, kDynamic = 2 };
    MCtrlSetBandWidth(uint32_t windowSize = 0, uint8_t limitType = kHard)
        : MBase(6, 2, 0, 0), m_nWindowSize(windowSize), m_limitType(limitType)
    {
    }
    bool Decode(PPacket& packet) override;
    bool Encode(PPacket& packet) override;
    void Dump() override;

    uint32_t m_nWindowSize;
    // A plain byte rather than LimitType, so a value outside 0 to 2 can be held too.
    uint8_t m_limitType;
};

// Type 7 has no form here: decoding and encoding both fail.
class MCtrlInterServer : public MBase {
public:
    MCtrlInterServer() : MBase(7, 2, 0, 0) {}
    bool Decode(PPacket&) override { return false; }
    bool Encode(PPacket&) override { return false; }
    void Dump() override;
};

} // namespace RTMP
