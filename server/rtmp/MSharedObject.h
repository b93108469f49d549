#pragma once
// Shared-object message (type 19, or 16 with a leading byte when AMF3-marked) and its events.
#include <string>
#include <vector>

#include "MBase.h"

namespace NW {
class NWInputStream;
class NWOutputStream;
}

namespace AMFUtils {
class AMFVar;
}

namespace RTMP {

class MSOEvent {
public:
    enum Type : uint8_t {
        kUse = 1, kRelease = 2, kRequestChange = 3, kChange = 4, kSuccess = 5, kSendMessage = 6, kStatus = 7,
        kClear = 8, kRemove = 9, kRequestRemove = 10, kUseSuccess = 11,
    };

    explicit MSOEvent(uint8_t type = 0) : m_type(type) {}
    MSOEvent(const MSOEvent&) = delete;
    MSOEvent& operator=(const MSOEvent&) = delete;
    ~MSOEvent();

    // False at the end of the data or when the event does not fit its body length.
    bool Read(NW::NWInputStream& in);
    bool Write(NW::NWOutputStream& out);
    void SetName(const char* name);
    // Null when unnamed.
    const char* Name() const { return m_hasName ? m_name.c_str() : nullptr; }
    AMFUtils::AMFVar* Value() const { return m_value; }
    // Takes the value.
    void SetValue(AMFUtils::AMFVar* value);
    // Send-message events only; takes the value.
    bool AddValue(AMFUtils::AMFVar* value);
    // Change events: replaces the entry of that name, else appends one; takes the value.
    bool SetProperty(const char* name, AMFUtils::AMFVar* value);
    const std::vector<AMFUtils::AMFVar*>& Values() const { return m_values; }
    void Clear();
    MSOEvent* Clone() const;

    uint8_t m_type;

private:
    bool ReadBody(NW::NWInputStream& body, uint32_t length);
    bool WriteBody(NW::NWOutputStream& body);
    bool WriteOne(NW::NWOutputStream& out);

    std::string m_name;
    bool m_hasName = false;
    AMFUtils::AMFVar* m_value = nullptr;
    // Send-message arguments, or the named entries of a change event.
    std::vector<AMFUtils::AMFVar*> m_values;
};

class MSharedObject : public MBase {
public:
    static constexpr uint32_t kNameCapacity = 260;

    explicit MSharedObject(bool amf3 = false);
    MSharedObject(const MSharedObject&) = delete;
    MSharedObject& operator=(const MSharedObject&) = delete;
    ~MSharedObject() override;

    // True when the payload was read to its end.
    bool Decode(PPacket& packet) override;
    bool Encode(PPacket& packet) override;
    void Dump() override;

    // Takes the event.
    void AddEvent(MSOEvent* event) { m_events.push_back(event); }
    const std::vector<MSOEvent*>& Events() const { return m_events; }
    void Clear();
    void CopyFrom(const MSharedObject& other);
    MSharedObject* Clone() const;

    std::string m_name;
    uint32_t m_version = 0;
    bool m_persistent = false;
    bool m_amf3;
    // The server's own stamp of the client handler a request came from; not on the wire.
    uint32_t m_handlerId = 0;

private:
    std::vector<MSOEvent*> m_events;
};

} // namespace RTMP
