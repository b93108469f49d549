/*
 * Moves text bodies to and from the wire, for the XML classes too.
 */
#include "IRDFString.h"

#include "NWMP/NWInputStream.h"

using namespace NW;

namespace IRD {

void IRDFString::Write(NWOutputStream& out) const
{
    WriteCounted(out, m_text.data(), static_cast<uint32_t>(m_text.size()));
}

bool IRDFString::Read(NWInputStream& in)
{
    m_text.clear();
    uint32_t length = 0;
    if (!ReadLength(in, length))
        return false;
    // ReadLength has bounded this by the input left, which also bounds the allocation.
    m_text.resize(length);
    return in.Read(m_text.data(), length) == length;
}

} // namespace IRD
