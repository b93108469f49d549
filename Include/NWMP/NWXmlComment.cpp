/*
 * Copies, prints and parses comment nodes. Parse stores the bytes between the two delimiters
 * unchanged, with no entity decoding, and Print writes them back just as raw.
 */
#include "NWMP/NWXmlComment.h"

namespace NW {

NWXmlNode* NWXmlComment::Clone() const
{
    NWXmlComment* clone = nw_xml_new<NWXmlComment>(m_pool, "NWXmlComment::new()", m_pool);
    CopyTo(clone);
    return clone;
}

void NWXmlComment::Print(FILE* file, int depth) const
{
    Indent(file, depth);
    std::fprintf(file, "<!--%s-->", Value());
}

const char* NWXmlComment::Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    m_value.Empty();
    p = SkipWhiteSpace(p, encoding);
    StampLocation(p, data, encoding);
    if (!StringEqual(p, "<!--", false)) {
        SetDocumentError(NWXML_ERROR_PARSING_COMMENT, p, data, encoding);
        return nullptr;
    }
    const char* start = p;
    p += 4;
    // Tests for the terminator at each byte, so a lone dash is kept: with "a-b" between the
    // delimiters the value becomes "a-b", and the return skips the three closing bytes.
    while (*p != 0 && !StringEqual(p, "-->", false)) {
        m_value.AppendChar(*p);
        ++p;
    }
    if (*p == 0) {
        // Unterminated: the rest of the input is no comment.
        SetDocumentError(NWXML_ERROR_PARSING_COMMENT, start, data, encoding);
        return nullptr;
    }
    return p + 3;
}

} // namespace NW
