/*
 * Moves byte arrays between an NWBuffer and the wire. Reading the buffer moves its position, so
 * Write and Bytes rewind it before and after.
 */
#include "IRDFByteArray.h"

#include <string>

#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

using namespace NW;

namespace IRD {

void IRDFByteArray::Write(NWOutputStream& out) const
{
    m_bytes.Rewind();
    NWValueWriter::WriteU29(out, m_bytes.GetLength());
    uint32_t n = 0;
    // Goes out block by block, n holding each block's size, until ReadPtr returns null.
    while (const uint8_t* block = m_bytes.ReadPtr(NWBuffer::kBlockSize, n))
        out.Write(block, n);
    m_bytes.Rewind();
}

bool IRDFByteArray::Read(NWInputStream& in)
{
    m_bytes.Reset(0);
    uint32_t length = 0;
    if (!ReadLength(in, length))
        return false;
    // ReadLength has checked the length against the input; a shorter read still fails.
    return m_bytes.ReadFrom(in, length) == length;
}

IRDFVar* IRDFByteArray::Clone() const
{
    IRDFByteArray* copy = new IRDFByteArray;
    m_bytes.CopyTo(copy->m_bytes);
    return copy;
}

std::string IRDFByteArray::Bytes() const
{
    std::string bytes(m_bytes.GetLength(), '\0');
    m_bytes.Rewind();
    m_bytes.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_bytes.Rewind();
    return bytes;
}

} // namespace IRD
