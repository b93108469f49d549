/*
 * Reads, copies and writes text nodes in two forms, chosen by the CDATA flag: plain text goes
 * through ReadText and EncodeString, while a CDATA section is taken and written verbatim.
 */
#include "NWMP/NWXmlText.h"

namespace NW {

NWXmlText::NWXmlText(const StackMemPool& pool, const char* value) : NWXmlNode(TEXT, pool) { SetValue(value); }

// Empty text counts as blank too.
bool NWXmlText::Blank() const
{
    const char* text = Value();
    for (int i = 0; i < m_value.GetLength(); ++i)
        if (!IsWhiteSpace(text[i]))
            return false;
    return true;
}

NWXmlNode* NWXmlText::Clone() const
{
    NWXmlText* clone = nw_xml_new<NWXmlText>(m_pool, "NWXmlText::new()", m_pool, "");
    CopyTo(clone);
    clone->m_cdata = m_cdata;
    return clone;
}

void NWXmlText::Print(FILE* file, int depth) const
{
    if (m_cdata) {
        std::fputc('\n', file);
        Indent(file, depth);
        std::fprintf(file, "<![CDATA[%s]]>\n", Value());
        return;
    }
    NWPString encoded;
    // Plain text gets no indent or line break, since either would become part of the content.
    EncodeString(Value(), m_value.GetLength(), encoded);
    std::fputs(encoded.c_str(), file);
}

const char* NWXmlText::Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    m_value.Empty();
    StampLocation(p, data, encoding);
    static const char kStart[] = "<![CDATA[";
    static const char kEnd[] = "]]>";
    if (m_cdata || StringEqual(p, kStart, false)) {
        m_cdata = true;
        // Reached when the flag was set beforehand but the marker is absent.
        if (!StringEqual(p, kStart, false)) {
            SetDocumentError(NWXML_ERROR_PARSING_CDATA, p, data, encoding);
            return nullptr;
        }
        // Everything up to the end marker is kept as it stands.
        const char* start = p;
        // The array size counts the terminating zero, so this skips 9 characters;
        // "<![CDATA[a<b]]>" yields "a<b".
        p += sizeof(kStart) - 1;
        while (*p != 0 && !StringEqual(p, kEnd, false)) {
            m_value.AppendChar(*p);
            ++p;
        }
        if (*p == 0) {
            // Reports where the section opened, not the end of input where the search ran out.
            SetDocumentError(NWXML_ERROR_PARSING_CDATA, start, data, encoding);
            return nullptr;
        }
        return p + sizeof(kEnd) - 1;
    }
    p = ReadText(p, m_value, true, "<", false, encoding);
    // Leave the '<' that ended the text for the caller.
    if (p != nullptr && *p == 0 && p[-1] != '<')
        return p;
    return p != nullptr ? p - 1 : nullptr;
}

} // namespace NW
