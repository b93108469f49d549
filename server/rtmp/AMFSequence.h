#pragma once
// AMF values made of a sequence: the AMF0 strict array and the AMF3 byte array.
#include <vector>

#include "AMFVar.h"
#include "NWMP/NWBuffer.h"

namespace AMFUtils {

// AMF0 strict array (marker 10): a count and that many values (owned).
class AMF0SArray : public AMFVar {
public:
    ~AMF0SArray() override;
    uint32_t TypeId() const override { return kAMFStrictArray; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;
    void Append(AMFVar* value) { m_values.push_back(value); }

    std::vector<AMFVar*> m_values;
};

// AMF3 byte array (marker 12); in AMF0 it is written as 0x11 and its AMF3 form.
class AMF3BArray : public AMFVar {
public:
    uint32_t TypeId() const override { return kAMFByteArray; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;

    NW::NWBuffer m_bytes;
};

} // namespace AMFUtils
