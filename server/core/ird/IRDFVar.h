#pragma once
// IRD values: a marker byte (numbered like the AMF3 markers) and a body with plain U29 lengths,
// big-endian numbers and keyed tables ending in 00 00 09. Every value class comes from a pool of
// its own and owns everything beneath it.
#include <cstdint>

namespace NW {
class NWInputStream;
class NWOutputStream;
} // namespace NW

namespace IRD {

enum IRDMarker : uint8_t {
    kIRDNull = 1,
    kIRDFalse = 2,
    kIRDTrue = 3,
    kIRDInt = 4,
    kIRDDouble = 5,
    kIRDString = 6,
    kIRDXmlDoc = 7,
    kIRDDate = 8,
    kIRDArray = 9,
    kIRDObject = 10,
    kIRDXml = 11,
    kIRDByteArray = 12,
};

class IRDFVar {
public:
    // Nesting limit of tables read from the wire.
    static constexpr uint32_t kMaxDepth = 64;

    virtual ~IRDFVar() = default;
    virtual uint8_t Marker() const = 0;
    // The body, without the marker.
    virtual void Write(NW::NWOutputStream& out) const = 0;
    // The body (the marker has been read); false when it runs past the input or nests too deep:
    // the value then holds what was read up to there.
    virtual bool Read(NW::NWInputStream& in) = 0;
    virtual IRDFVar* Clone() const = 0;

    // A new empty value of the marker; null outside 1-12 or when its pool cannot grow.
    static IRDFVar* Create(uint32_t marker);
    // Marker and body; null for a marker outside 1-12 (the body is left unread) or a missing
    // marker. intact turns false when the body ran past the input.
    static IRDFVar* ReadValue(NW::NWInputStream& in, bool& intact);
    static IRDFVar* ReadValue(NW::NWInputStream& in);
    // Marker and body; nothing for a missing value.
    static void WriteValue(NW::NWOutputStream& out, const IRDFVar* value);
};

// The length or integer rule of every body: a U29 (sign-extended from bit 28). false when it runs
// past the input.
bool ReadU29(NW::NWInputStream& in, int32_t& value);
// A U29 length that the input still holds, or false (nothing more is read then).
bool ReadLength(NW::NWInputStream& in, uint32_t& length);
// A U29 length and the bytes; lengths beyond the largest U29 length are cut to it.
void WriteCounted(NW::NWOutputStream& out, const void* bytes, uint32_t length);

} // namespace IRD
