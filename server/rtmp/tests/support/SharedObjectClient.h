#pragma once
// The command client with shared-object messages: requests written as type 19 (or 16) and the
// server's shared-object messages read back decoded.
#include "MSharedObject.h"
#include "support/CommandClient.h"

namespace RTMPTest {

class SharedObjectClient : public CommandClient {
public:
    // Connected to "live"; a loaded server may take its time to answer.
    bool ConnectLive(uint16_t port, int timeoutMs = 30000)
    {
        return Open(port) && ConnectCode("live", timeoutMs) == "NetConnection.Connect.Success";
    }

    // Takes the events.
    bool SendRequest(const char* name, std::vector<RTMP::MSOEvent*> events, bool amf3 = false)
    {
        RTMP::MSharedObject message(amf3);
        message.m_channel = 3;
        message.m_name = name;
        for (RTMP::MSOEvent* event : events) message.AddEvent(event);
        RTMP::PPacket packet;
        if (!RTMP::EncodeMessage(&m_soAmf, packet, message)) return false;
        std::vector<uint8_t> bytes(packet.m_payload.GetReadable());
        packet.m_payload.Peek(bytes.data(), uint32_t(bytes.size()));
        return SendMessage(3, amf3 ? 16 : 19, 0, bytes);
    }
    // The next shared-object message of either type; false on close or time-out.
    bool ReadShared(RTMP::MSharedObject& message, int timeoutMs = 5000)
    {
        RawRtmp::Message raw;
        for (;;) {
            if (ReadMessage(raw, timeoutMs) != kMessage) return false;
            if (raw.type == 16 || raw.type == 19) break;
        }
        RTMP::PPacket packet;
        packet.m_header.type = raw.type;
        packet.m_payload.Write(raw.payload.data(), uint32_t(raw.payload.size()));
        return RTMP::DecodeMessage(&m_soAmf, message, packet);
    }
    // True when no shared-object message arrives within the time.
    bool QuietFor(int timeoutMs)
    {
        RTMP::MSharedObject message;
        return !ReadShared(message, timeoutMs);
    }

private:
    AMFUtils::AMFContext m_soAmf;
};

} // namespace RTMPTest
