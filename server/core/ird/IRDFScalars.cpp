/*
 * Reads and writes the bodies of integers, doubles and dates; a read that comes up short returns
 * false.
 */
#include "IRDFScalars.h"

#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

using namespace NW;

namespace IRD {

void IRDFInt::Write(NWOutputStream& out) const
{
    // Goes through uint32_t first, so a held -1 is sent as 4294967295.0.
    out.WriteDouble(static_cast<double>(static_cast<uint32_t>(m_value)));
}

bool IRDFInt::Read(NWInputStream& in)
{
    return ReadU29(in, m_value);
}

void IRDFDouble::Write(NWOutputStream& out) const
{
    out.WriteDouble(m_value);
}

bool IRDFDouble::Read(NWInputStream& in)
{
    m_value = 0.0;
    return in.ReadDouble(m_value) == 8;
}

void IRDFDate::Write(NWOutputStream& out) const
{
    NWValueWriter::WriteU29(out, static_cast<uint32_t>(m_integer));
    out.WriteDouble(m_value);
}

bool IRDFDate::Read(NWInputStream& in)
{
    // The double follows the U29 and is not tried when that fails; a full double counts 8 bytes.
    return ReadU29(in, m_integer) && in.ReadDouble(m_value) == 8;
}

IRDFVar* IRDFDate::Clone() const
{
    IRDFDate* copy = new IRDFDate;
    copy->m_integer = m_integer;
    copy->m_value = m_value;
    return copy;
}

} // namespace IRD
