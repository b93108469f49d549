#pragma once
// IRD control messages: chunk size (1), chunk abort (2), acknowledgement (3), user control (4),
// window size (5), and the set-address (8) and update (9) messages that no part of the system
// sends. Payloads are big-endian; a payload too short for its fields does not decode.
#include <cstdint>
#include <string>

#include "IRDMsg.h"

namespace IRD {

// The messages whose payload is one u32.
class IRDMCtrlValue : public IRDMsg {
public:
    IRDMCtrlValue(uint8_t type, uint32_t value) : IRDMsg(type), m_value(value) {}
    bool Decode(IRDPacket& packet) override;
    bool Encode(IRDPacket& packet) override;

    uint32_t m_value;
};

class IRDMCtrlChunkSize : public IRDMCtrlValue {
public:
    explicit IRDMCtrlChunkSize(uint32_t size = 0) : IRDMCtrlValue(1, size) {}
};

class IRDMCtrlChunkAbort : public IRDMCtrlValue {
public:
    explicit IRDMCtrlChunkAbort(uint32_t value = 0) : IRDMCtrlValue(2, value) {}
};

// The low 32 bits of the bytes received so far.
class IRDMCtrlAckWndSize : public IRDMCtrlValue {
public:
    explicit IRDMCtrlAckWndSize(uint32_t received = 0) : IRDMCtrlValue(3, received) {}
};

class IRDMCtrlSetWndSize : public IRDMCtrlValue {
public:
    explicit IRDMCtrlSetWndSize(uint32_t window = 0) : IRDMCtrlValue(5, window) {}
};

class IRDMCtrlUserCtrl : public IRDMsg {
public:
    enum Event : uint16_t { kPing = 5, kPong = 6 };
    IRDMCtrlUserCtrl(uint16_t event = 0, uint32_t value = 0) : IRDMsg(4), m_event(event), m_value(value) {}
    // Event 3 carries a second value.
    bool Decode(IRDPacket& packet) override;
    bool Encode(IRDPacket& packet) override;

    uint16_t m_event;
    uint32_t m_value;
    uint32_t m_value2 = 0;
};

class IRDMSetIP : public IRDMsg {
public:
    static constexpr uint32_t kMaxHostLength = 259;
    IRDMSetIP() : IRDMsg(8) {}
    // A host longer than kMaxHostLength does not decode.
    bool Decode(IRDPacket& packet) override;
    bool Encode(IRDPacket& packet) override;

    std::string m_host;
    uint16_t m_port = 0;
};

class IRDMUpdate : public IRDMsg {
public:
    IRDMUpdate() : IRDMsg(9) {}
    bool Decode(IRDPacket& packet) override;
    bool Encode(IRDPacket& packet) override;

    uint32_t m_values[5] = {};
};

} // namespace IRD
