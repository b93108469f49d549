/*
 * Carries unmodelled markup through the document as raw text between its angle brackets, so that
 * Print can put back what Parse took off.
 */
#include "NWMP/NWXmlUnknown.h"

namespace NW {

NWXmlNode* NWXmlUnknown::Clone() const
{
    NWXmlUnknown* clone = nw_xml_new<NWXmlUnknown>(m_pool, "NWXmlUnknown::new()", m_pool);
    CopyTo(clone);
    return clone;
}

void NWXmlUnknown::Print(FILE* file, int depth) const
{
    Indent(file, depth);
    std::fprintf(file, "<%s>", Value());
}

const char* NWXmlUnknown::Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    p = SkipWhiteSpace(p, encoding);
    StampLocation(p, data, encoding);
    if (p == nullptr || *p != '<') {
        SetDocumentError(NWXML_ERROR_PARSING_UNKNOWN, p, data, encoding);
        return nullptr;
    }
    ++p;
    m_value.Empty();
    // The first '>' closes the markup: "<!DOCTYPE a>" is stored as "!DOCTYPE a". Input that ends
    // earlier is accepted, and the result then points at the terminating zero.
    while (*p != 0 && *p != '>') {
        m_value.AppendChar(*p);
        ++p;
    }
    return *p == '>' ? p + 1 : p;
}

} // namespace NW
