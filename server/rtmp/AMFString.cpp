/*
 * Encodes and decodes text values, which differ in marker and length field but share m_text. In
 * AMF3, reading goes through ReadAmf3 and writing through WriteAmf3Body once the marker is out; in
 * AMF0 the text follows a 16-bit or 32-bit length. A length beyond the data yields empty text
 * rather than a failed value, so the enclosing container can go on.
 */
#include "AMFString.h"

#include "AMFContext.h"
#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

using namespace NW;

namespace AMFUtils {

bool AMFString::ReadAmf3(NWInputStream& in)
{
    AMFContext* context = ContextOf(in);
    int32_t header = 0;
    if (ReadInt29(in, header) == 0)
        return false;
    // ReadInt29 returns a signed number; the mask brings back the 29 raw bits, so -1 becomes
    // 0x1FFFFFFF.
    uint32_t c = static_cast<uint32_t>(header) & 0x1FFFFFFF;
    m_text.clear();
    // Header 1 is inline text of length 0. It gets no table entry, so it must not shift the
    // indexes of later strings.
    if (c == 1)
        return true;
    // Low bit clear means a reference: header 6 asks for string 3. An unknown index leaves the
    // text empty, with the value still marked as a reference.
    if (!(c & 1)) {
        MarkReference(c >> 1);
        const std::string* known = context ? context->ReadStringAt(c >> 1) : nullptr;
        if (known != nullptr)
            m_text = *known;
        return true;
    }
    // Text that could not be read in full is not entered into the table.
    if (!ReadText(in, c >> 1, m_text))
        return true;
    if (context != nullptr)
        m_refIndex = context->PushReadString(m_text);
    return true;
}

bool AMFString::WriteAmf3Body(NWOutputStream& out)
{
    if (IsReference())
        return NWValueWriter::WriteU29(out, m_refIndex << 1) > 0;
    // Empty text is left out, as it is on the reading side.
    if (AMFContext* context = ContextOf(out); context != nullptr && !m_text.empty())
        context->PushWrittenString(m_text);
    return WriteText3(out, m_text);
}

bool AMFString::Read(NWInputStream& in)
{
    if (EncodingOf(in) == AMFContext::kAMF3)
        return ReadAmf3(in);
    uint32_t n = 0;
    // CreateAmf0 sets m_long for marker 12.
    if (m_long) {
        if (in.ReadUInt32(n) != 4)
            return false;
    } else {
        uint16_t n16 = 0;
        if (in.ReadUInt16(n16) != 2)
            return false;
        n = n16;
    }
    ReadText(in, n, m_text);
    return true;
}

bool AMFString::Write(NWOutputStream& out)
{
    if (EncodingOf(out) == AMFContext::kAMF3)
        return out.WriteByte(6) == 1 && WriteAmf3Body(out);
    // WriteName chooses between the short and the long marker by the length; m_long plays no part
    // in writing.
    return WriteName(out, m_text.data(), static_cast<uint32_t>(m_text.size()), true);
}

bool AMF0XmlDoc::Read(NWInputStream& in)
{
    if (EncodingOf(in) == AMFContext::kAMF3)
        return ReadAmf3(in);
    uint32_t n = 0;
    if (in.ReadUInt32(n) != 4)
        return false;
    ReadText(in, n, m_text);
    return true;
}

bool AMF0XmlDoc::Write(NWOutputStream& out)
{
    if (EncodingOf(out) == AMFContext::kAMF3)
        return out.WriteByte(7) == 1 && WriteAmf3Body(out);
    uint32_t n = static_cast<uint32_t>(m_text.size());
    // The length field has 32 bits even for short text.
    return out.WriteByte(15) == 1 && out.WriteUInt32(n) == 4 && out.Write(m_text.data(), n) == n;
}

AMFVar* AMF0XmlDoc::Clone() const
{
    AMF0XmlDoc* copy = new AMF0XmlDoc;
    copy->m_text = m_text;
    return CopyBase(copy);
}

AMFVar* AMF3XmlDoc::Clone() const
{
    AMF3XmlDoc* copy = new AMF3XmlDoc;
    copy->m_text = m_text;
    return CopyBase(copy);
}

bool AMF3Xml::Write(NWOutputStream& out)
{
    if (EncodingOf(out) == AMFContext::kAMF3)
        return out.WriteByte(11) == 1 && WriteAmf3Body(out);
    // In AMF0 it goes out as an ordinary string.
    return AMFString::Write(out);
}

AMFVar* AMF3Xml::Clone() const
{
    AMF3Xml* copy = new AMF3Xml;
    copy->m_text = m_text;
    return CopyBase(copy);
}

} // namespace AMFUtils
