#pragma once
// IRD byte array: a U29 length and the bytes, held in an NWBuffer.
#include <string>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWFixedAlloc.h"

#include "IRDFVar.h"

namespace IRD {

class IRDFByteArray : public IRDFVar, public NW::NWPooled<IRDFByteArray, 64> {
public:
    IRDFByteArray() = default;
    IRDFByteArray(const void* bytes, uint32_t length) { m_bytes.Write(bytes, length); }
    uint8_t Marker() const override { return kIRDByteArray; }
    void Write(NW::NWOutputStream& out) const override;
    // A length beyond the input reads nothing more.
    bool Read(NW::NWInputStream& in) override;
    IRDFVar* Clone() const override;

    // A copy of the bytes from the buffer's start.
    std::string Bytes() const;

    mutable NW::NWBuffer m_bytes;
};

} // namespace IRD
