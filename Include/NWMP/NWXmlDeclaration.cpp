/*
 * Reads, copies and writes the XML declaration. Parse empties the three strings, then fills them
 * from name and value pairs in whatever order they come until it meets the closing bracket. Print
 * writes the non-empty ones back in a fixed order.
 */
#include "NWMP/NWXmlDeclaration.h"

#include "NWMP/NWXmlElement.h"

namespace NW {

NWXmlDeclaration::NWXmlDeclaration(const StackMemPool& pool)
    : NWXmlNode(DECLARATION, pool), m_version(pool), m_encoding(pool), m_standalone(pool)
{
}

NWXmlDeclaration::NWXmlDeclaration(const StackMemPool& pool, const char* version, const char* encoding,
                                   const char* standalone)
    : NWXmlDeclaration(pool)
{
    // A null argument is stored as an empty string, which Print treats as absent.
    m_version.Assign(version != nullptr ? version : "");
    m_encoding.Assign(encoding != nullptr ? encoding : "");
    m_standalone.Assign(standalone != nullptr ? standalone : "");
}

NWXmlNode* NWXmlDeclaration::Clone() const
{
    NWXmlDeclaration* clone =
        nw_xml_new<NWXmlDeclaration>(m_pool, "NWXmlDeclaration::new()", m_pool, Version(), Encoding(), Standalone());
    CopyTo(clone);
    return clone;
}

void NWXmlDeclaration::Print(FILE* file, int) const
{
    std::fputs("<?xml ", file);
    if (m_version.GetLength() > 0)
        std::fprintf(file, "version=\"%s\" ", Version());
    if (m_encoding.GetLength() > 0)
        std::fprintf(file, "encoding=\"%s\" ", Encoding());
    if (m_standalone.GetLength() > 0)
        std::fprintf(file, "standalone=\"%s\" ", Standalone());
    std::fputs("?>", file);
}

const char* NWXmlDeclaration::Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    p = SkipWhiteSpace(p, encoding);
    // The match ignores case. A mismatch is reported without a position, so the document's row and
    // column stay unset.
    if (!StringEqual(p, "<?xml", true)) {
        SetDocumentError(NWXML_ERROR_PARSING_DECLARATION, nullptr, nullptr, encoding);
        return nullptr;
    }
    StampLocation(p, data, encoding);
    const char* start = p;
    p += 5;
    m_version.Empty();
    m_encoding.Empty();
    m_standalone.Empty();
    while (p != nullptr && *p != 0) {
        if (*p == '>')
            return p + 1;
        // The question mark before the closing bracket matches no name, so the last branch steps
        // over it and the next pass returns behind the bracket.
        p = SkipWhiteSpace(p, encoding);
        NWPString* target = nullptr;
        if (StringEqual(p, "version", true))
            target = &m_version;
        else if (StringEqual(p, "encoding", true))
            target = &m_encoding;
        else if (StringEqual(p, "standalone", true))
            target = &m_standalone;
        if (target != nullptr) {
            // A temporary attribute does the parsing of name, equals sign and value, and just its
            // value is kept. When its parse fails it returns null, which ends the loop and leads
            // to the error after it.
            NWXmlAttribute attribute(m_pool);
            p = attribute.Parse(p, data, encoding);
            target->Assign(attribute.Value());
        } else {
            // Steps over whatever else stands there.
            while (*p != 0 && *p != '>' && !IsWhiteSpace(*p))
                ++p;
        }
    }
    // Without its closing bracket the declaration swallowed the document.
    SetDocumentError(NWXML_ERROR_PARSING_DECLARATION, start, data, encoding);
    return nullptr;
}

} // namespace NW
