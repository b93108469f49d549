/*
 * Encodes and decodes the strict array and the byte array. The strict array lets its elements read
 * and write themselves, so nested containers recurse through it, and it deletes them at the end.
 * The byte array copies raw bytes between stream and buffer, and in AMF3 it can also be a
 * reference to an earlier one.
 */
#include "AMFSequence.h"

#include "AMFContext.h"
#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

using namespace NW;

namespace AMFUtils {

AMF0SArray::~AMF0SArray()
{
    for (AMFVar* value : m_values)
        delete value;
}

bool AMF0SArray::Write(NWOutputStream& out)
{
    uint32_t count = static_cast<uint32_t>(m_values.size());
    // In AMF3 it takes the array form: marker 9, the count with the inline bit, then the byte 1,
    // an empty name that closes the absent named part. Three elements give the header 3 << 1 | 1 =
    // 7.
    bool ok = EncodingOf(out) == AMFContext::kAMF3
                  ? out.WriteByte(9) == 1 && NWValueWriter::WriteU29(out, count << 1 | 1) > 0 && out.WriteByte(1) == 1
                  : out.WriteByte(10) == 1 && out.WriteUInt32(count) == 4;
    for (AMFVar* value : m_values)
        ok = ok && value->Write(out);
    return ok;
}

bool AMF0SArray::Read(NWInputStream& in)
{
    uint32_t count = 0;
    // If an element fails, those already read stay in m_values and are freed with the array.
    return in.ReadUInt32(count) == 4 && ReadValues(in, count, m_values);
}

AMFVar* AMF0SArray::Clone() const
{
    AMF0SArray* copy = new AMF0SArray;
    for (AMFVar* value : m_values)
        copy->m_values.push_back(value->Clone());
    return CopyBase(copy);
}

bool AMF3BArray::Write(NWOutputStream& out)
{
    AMFContext* context = ContextOf(out);
    bool amf0 = EncodingOf(out) != AMFContext::kAMF3;
    if (amf0 && out.WriteByte(0x11) != 1)
        return false;
    // The body behind 0x11 is AMF3; the encoding goes back to AMF0 before returning, also when a
    // write failed.
    if (amf0 && context != nullptr)
        context->SetEncoding(AMFContext::kAMF3);
    bool ok = out.WriteByte(12) == 1;
    // A reference sends its index with the low bit clear and no bytes: index 3 becomes 6.
    if (ok && IsReference()) {
        ok = NWValueWriter::WriteU29(out, m_refIndex << 1) > 0;
    } else if (ok) {
        if (context != nullptr)
            context->PushWrittenByteArray(this);
        uint32_t n = m_bytes.GetLength();
        ok = NWValueWriter::WriteU29(out, n << 1 | 1) > 0;
        // Writing consumes the buffer's read position. It is saved, rewound so that all bytes go
        // out, and restored afterwards, so the value can be written again.
        uint32_t start = m_bytes.GetReadPos();
        m_bytes.Rewind();
        uint32_t piece = 0;
        while (ok && n > 0) {
            uint8_t* bytes = m_bytes.ReadPtr(n, piece);
            ok = out.Write(bytes, piece) == piece;
            n -= piece;
        }
        m_bytes.Rewind();
        m_bytes.Skip(start);
    }
    if (amf0 && context != nullptr)
        context->SetEncoding(AMFContext::kAMF0);
    return ok;
}

bool AMF3BArray::Read(NWInputStream& in)
{
    uint32_t c = 0;
    Amf3Header header = ReadAmf3Header(in, c, &AMFContext::ReadByteArrayAt);
    if (header != kHeaderInline)
        return header == kHeaderReference;
    // Registered before the bytes are read, so the index follows the order of arrival.
    if (AMFContext* context = ContextOf(in))
        m_refIndex = context->PushReadByteArray(this);
    uint32_t n = c >> 1;
    // A length beyond the available data drops the rest of the data and leaves the array empty,
    // but still counts as read.
    if (in.GetAvailable() < n) {
        in.Skip(static_cast<uint32_t>(in.GetAvailable()));
        return true;
    }
    return m_bytes.ReadFrom(in, n) == n;
}

AMFVar* AMF3BArray::Clone() const
{
    AMF3BArray* copy = new AMF3BArray;
    copy->m_bytes.CopyFrom(const_cast<NWBuffer&>(m_bytes));
    return CopyBase(copy);
}

} // namespace AMFUtils
