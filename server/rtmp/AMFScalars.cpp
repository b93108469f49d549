/*
 * Encodes and decodes the values that contain no other values. Write puts a marker byte and then
 * the body, and picks the AMF0 or AMF3 form from the encoding in the stream's context. Read starts
 * behind the marker, which ReadValue has already consumed to choose the class. Success is judged
 * by the number of bytes moved.
 */
#include "AMFScalars.h"

#include "AMFContext.h"
#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

using namespace NW;

namespace AMFUtils {

namespace {

// Bounds of a signed 29-bit integer: -268435456 to 268435455.
constexpr int32_t kInt29Min = -(1 << 28);
constexpr int32_t kInt29Max = (1 << 28) - 1;

bool Amf3(NWOutputStream& out)
{
    return EncodingOf(out) == AMFContext::kAMF3;
}

} // namespace

bool AMFUndefined::Write(NWOutputStream& out)
{
    return out.WriteByte(Amf3(out) ? 0 : 6) == 1;
}

bool AMFNull::Write(NWOutputStream& out)
{
    return out.WriteByte(Amf3(out) ? 1 : 5) == 1;
}

bool AMFBool::Write(NWOutputStream& out)
{
    if (Amf3(out))
        return out.WriteByte(m_value ? 3 : 2) == 1;
    return out.WriteByte(1) == 1 && out.WriteByte(m_value ? 1 : 0) == 1;
}

bool AMFBool::Read(NWInputStream& in)
{
    // CreateAmf3 has already set the value from marker 2 or 3.
    if (EncodingOf(in) == AMFContext::kAMF3)
        return true;
    uint8_t byte = 0;
    if (in.ReadByte(byte) != 1)
        return false;
    m_value = byte != 0;
    return true;
}

AMFNumber* AMFNumber::Integer(int32_t value)
{
    AMFNumber* number = new AMFNumber(value);
    number->m_integer = value;
    number->m_isInteger = true;
    return number;
}

AMFVar* AMFNumber::Clone() const
{
    // The integer fields are copied too, so that the clone is still written with the AMF3 integer
    // marker.
    AMFNumber* copy = new AMFNumber(m_value);
    copy->m_integer = m_integer;
    copy->m_isInteger = m_isInteger;
    return CopyBase(copy);
}

bool AMFNumber::Write(NWOutputStream& out)
{
    if (Amf3(out)) {
        // An integer outside 29 bits falls through to the double form: 268435456 goes out as
        // marker 5 and eight bytes.
        if (m_isInteger && m_integer >= kInt29Min && m_integer <= kInt29Max)
            return out.WriteByte(4) == 1 && NWValueWriter::WriteU29(out, static_cast<uint32_t>(m_integer)) > 0;
        return out.WriteByte(5) == 1 && out.WriteDouble(Value()) == 8;
    }
    return out.WriteByte(0) == 1 && out.WriteDouble(Value()) == 8;
}

bool AMFNumber::Read(NWInputStream& in)
{
    // CreateAmf3 sets the flag for marker 4, which has a variable-length body; otherwise the body
    // is an eight-byte double.
    if (m_isInteger) {
        int32_t value = 0;
        if (ReadInt29(in, value) == 0)
            return false;
        m_integer = value;
        m_value = value;
        return true;
    }
    return in.ReadDouble(m_value) == 8;
}

bool AMFDate::Write(NWOutputStream& out)
{
    // The 1 is a header with the inline bit set and nothing else in it.
    if (Amf3(out))
        return out.WriteByte(8) == 1 && NWValueWriter::WriteU29(out, 1) > 0 && out.WriteDouble(m_value) == 8;
    // AMF0 ends a date with a 16-bit zone, written as 0 here and dropped after reading.
    return out.WriteByte(11) == 1 && out.WriteDouble(m_value) == 8 && out.WriteUInt16(0) == 2;
}

bool AMFDate::Read(NWInputStream& in)
{
    if (EncodingOf(in) == AMFContext::kAMF3) {
        int32_t header = 0;
        if (ReadInt29(in, header) == 0)
            return false;
        // A date reference is not resolved: nothing more follows it.
        if (!(header & 1)) {
            MarkReference(static_cast<uint32_t>(header) >> 1);
            return true;
        }
        return in.ReadDouble(m_value) == 8;
    }
    uint16_t zone = 0;
    return in.ReadDouble(m_value) == 8 && in.ReadUInt16(zone) == 2;
}

bool AMFAVMPlus::Write(NWOutputStream& out)
{
    return out.WriteByte(17) == 1;
}

} // namespace AMFUtils
