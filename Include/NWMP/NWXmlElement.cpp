/*
 * Implements elements, their attributes and the linked list that holds those attributes.
 * NWXmlElement::Parse reads the name, collects attributes until the tag ends, and leaves the
 * content to ReadValue, which parses child nodes and so recurses into Parse for nested elements.
 * Parse then checks the end tag that ReadValue stopped at. Attributes and children are built in
 * the element's pool, so removing an attribute runs its destructor without giving memory back.
 */
#include "NWMP/NWXmlElement.h"

#include "NWMP/NWXmlDocument.h"
#include "NWMP/NWXmlText.h"

#include <cstdlib>
#include <cstring>

namespace NW {

NWXmlAttribute::NWXmlAttribute(const StackMemPool& pool) : m_name(pool), m_value(pool) {}

NWXmlAttribute::NWXmlAttribute(const StackMemPool& pool, const char* name, const char* value)
    : m_name(pool), m_value(pool)
{
    SetName(name);
    SetValue(value);
}

const char* NWXmlAttribute::Name() const { return m_name.c_str(); }
const char* NWXmlAttribute::Value() const { return m_value.c_str(); }
int NWXmlAttribute::IntValue() const { return std::atoi(Value()); }
double NWXmlAttribute::DoubleValue() const { return std::atof(Value()); }

// Accepts a leading number and ignores what follows it: "12px" stores 12 and succeeds. Without a
// number the target keeps its old value and the type error is returned.
int NWXmlAttribute::QueryIntValue(int* value) const
{
    return std::sscanf(Value(), "%d", value) == 1 ? NWXML_SUCCESS : NWXML_WRONG_TYPE;
}

int NWXmlAttribute::QueryDoubleValue(double* value) const
{
    return std::sscanf(Value(), "%lf", value) == 1 ? NWXML_SUCCESS : NWXML_WRONG_TYPE;
}

void NWXmlAttribute::SetIntValue(int value)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d", value);
    SetValue(buf);
}

// Keeps six decimals, so 0.5 is stored as "0.500000".
void NWXmlAttribute::SetDoubleValue(double value)
{
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%lf", value);
    SetValue(buf);
}

void NWXmlAttribute::Print(FILE* file, int) const
{
    NWPString name;
    NWPString value;
    EncodeString(m_name.c_str(), m_name.GetLength(), name);
    EncodeString(m_value.c_str(), m_value.GetLength(), value);
    // The raw value decides the quotes: one that contains a double quote is written between single
    // quotes, any other between double quotes.
    bool hasDoubleQuote = std::memchr(Value(), '"', m_value.GetLength()) != nullptr;
    std::fprintf(file, hasDoubleQuote ? "%s='%s'" : "%s=\"%s\"", name.c_str(),
                 value.c_str());
}

// Returns the position behind the value, or null on failure. Errors are reported only if a
// document was set, so callers must test the result and not rely on the error state alone.
const char* NWXmlAttribute::Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    p = SkipWhiteSpace(p, encoding);
    if (p == nullptr || *p == 0)
        return nullptr;
    if (data != nullptr)
        data->Stamp(p, encoding);
    const char* error = p;
    p = ReadName(p, m_name);
    if (p == nullptr || *p == 0) {
        if (m_document != nullptr)
            m_document->SetError(NWXML_ERROR_READING_ATTRIBUTES, error, data, encoding);
        return nullptr;
    }
    p = SkipWhiteSpace(p, encoding);
    if (*p != '=') {
        if (m_document != nullptr)
            m_document->SetError(NWXML_ERROR_READING_ATTRIBUTES, p, data, encoding);
        return nullptr;
    }
    p = SkipWhiteSpace(p + 1, encoding);
    if (*p == 0) {
        if (m_document != nullptr)
            m_document->SetError(NWXML_ERROR_READING_ATTRIBUTES, p, data, encoding);
        return nullptr;
    }
    if (*p == '\'' || *p == '"') {
        // ReadText expects its end marker as a string, so the opening quote is turned into a
        // one-character string and the value runs to the same kind of quote.
        const char end[2] = {*p, 0};
        return ReadText(p + 1, m_value, false, end, false, encoding);
    }
    // Unquoted values run up to white space, a slash or the closing bracket.
    m_value.Empty();
    // The stopping byte is left for the caller, which needs it to recognise the end of the tag.
    // With width=5 followed by a slash, the value is "5" and the returned pointer stands on the
    // slash.
    while (*p != 0 && !IsWhiteSpace(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') {
            // A closing quote without an opening one.
            if (m_document != nullptr)
                m_document->SetError(NWXML_ERROR_READING_ATTRIBUTES, p, data, encoding);
            return nullptr;
        }
        m_value.AppendChar(*p);
        ++p;
    }
    return p;
}

// Appends at the tail, so attributes keep their order of insertion. Duplicates are not checked
// here: SetAttribute and Parse call Find first.
void NWXmlAttributeSet::Add(NWXmlAttribute* attribute)
{
    attribute->m_next = nullptr;
    attribute->m_prev = m_last;
    if (m_last != nullptr)
        m_last->m_next = attribute;
    else
        m_first = attribute;
    m_last = attribute;
}

// The attribute must belong to this list. Neighbours, or the list ends where there is no
// neighbour, are relinked before the destructor runs, and pointers to the attribute are invalid
// afterwards.
void NWXmlAttributeSet::Remove(NWXmlAttribute* attribute)
{
    if (attribute->m_prev != nullptr)
        attribute->m_prev->m_next = attribute->m_next;
    else
        m_first = attribute->m_next;
    if (attribute->m_next != nullptr)
        attribute->m_next->m_prev = attribute->m_prev;
    else
        m_last = attribute->m_prev;
    nw_xml_destroy(attribute);
}

// Searches from the front, and a null name matches nothing.
NWXmlAttribute* NWXmlAttributeSet::Find(const char* name) const
{
    for (NWXmlAttribute* a = m_first; a != nullptr; a = a->m_next)
        if (name != nullptr && a->m_name == name)
            return a;
    return nullptr;
}

NWXmlElement::NWXmlElement(const StackMemPool& pool, const char* value) : NWXmlNode(ELEMENT, pool)
{
    SetValue(value);
}

NWXmlElement::~NWXmlElement() { ClearAttributes(); }

void NWXmlElement::ClearAttributes()
{
    // Fetches the head anew each round, because Remove has just destroyed the previous one.
    while (NWXmlAttribute* a = m_attributes.First())
        m_attributes.Remove(a);
}

const char* NWXmlElement::Attribute(const char* name) const
{
    NWXmlAttribute* a = m_attributes.Find(name);
    return a != nullptr ? a->Value() : nullptr;
}

// A missing attribute stores 0 and returns null, so the returned pointer is what tells it apart
// from an attribute holding "0". The number pointer may be null.
const char* NWXmlElement::Attribute(const char* name, int* i) const
{
    const char* s = Attribute(name);
    if (i != nullptr)
        *i = s != nullptr ? std::atoi(s) : 0;
    return s;
}

const char* NWXmlElement::Attribute(const char* name, double* d) const
{
    const char* s = Attribute(name);
    if (d != nullptr)
        *d = s != nullptr ? std::atof(s) : 0.0;
    return s;
}

// Separates three outcomes: the attribute is absent, it is present without a leading number, or
// the number was stored.
int NWXmlElement::QueryIntAttribute(const char* name, int* value) const
{
    NWXmlAttribute* a = m_attributes.Find(name);
    return a != nullptr ? a->QueryIntValue(value) : NWXML_NO_ATTRIBUTE;
}

int NWXmlElement::QueryDoubleAttribute(const char* name, double* value) const
{
    NWXmlAttribute* a = m_attributes.Find(name);
    return a != nullptr ? a->QueryDoubleValue(value) : NWXML_NO_ATTRIBUTE;
}

// Changing an existing attribute in place keeps names unique and leaves its position in the list
// as it was.
void NWXmlElement::SetAttribute(const char* name, const char* value)
{
    if (NWXmlAttribute* a = m_attributes.Find(name)) {
        a->SetValue(value);
        return;
    }
    m_attributes.Add(nw_xml_new<NWXmlAttribute>(m_pool, "NWXmlAttribute::new()", m_pool, name, value));
}

void NWXmlElement::SetAttribute(const char* name, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d", value);
    SetAttribute(name, buf);
}

void NWXmlElement::SetDoubleAttribute(const char* name, double value)
{
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%f", value);
    SetAttribute(name, buf);
}

void NWXmlElement::RemoveAttribute(const char* name)
{
    if (NWXmlAttribute* a = m_attributes.Find(name))
        m_attributes.Remove(a);
}

// Looks at the first child alone: an element that starts with a child element gives null even when
// text follows later.
const char* NWXmlElement::GetText() const
{
    if (m_firstChild != nullptr)
        if (NWXmlText* text = m_firstChild->ToText())
            return text->Value();
    return nullptr;
}

// Copies attributes and the whole subtree into this element's pool, recursing once for each level
// of nesting.
NWXmlNode* NWXmlElement::Clone() const
{
    NWXmlElement* clone = nw_xml_new<NWXmlElement>(m_pool, "NWXmlElement::new()", m_pool, "");
    CopyTo(clone);
    for (NWXmlAttribute* a = m_attributes.First(); a != nullptr; a = a->Next())
        clone->SetAttribute(a->Name(), a->Value());
    for (NWXmlNode* node = m_firstChild; node != nullptr; node = node->NextSibling())
        clone->LinkEndChild(node->Clone());
    return clone;
}

// Picks one of three layouts: a self-closing tag without children, a single line for a lone text
// child, and otherwise child nodes on lines of their own.
void NWXmlElement::Print(FILE* file, int depth) const
{
    Indent(file, depth);
    std::fprintf(file, "<%s", Value());
    for (NWXmlAttribute* a = m_attributes.First(); a != nullptr; a = a->Next()) {
        std::fputc(' ', file);
        a->Print(file, depth);
    }
    if (m_firstChild == nullptr) {
        std::fputs(" />", file);
    } else if (m_firstChild == m_lastChild && m_firstChild->ToText() != nullptr) {
        std::fputc('>', file);
        m_firstChild->Print(file, depth + 1);
        std::fprintf(file, "</%s>", Value());
    } else {
        std::fputc('>', file);
        for (NWXmlNode* node = m_firstChild; node != nullptr; node = node->NextSibling()) {
            // No line break goes in front of a text child, since it would become part of the text
            // when the output is read again.
            if (node->ToText() == nullptr)
                std::fputc('\n', file);
            node->Print(file, depth + 1);
        }
        std::fputc('\n', file);
        Indent(file, depth);
        std::fprintf(file, "</%s>", Value());
    }
}

// Returns the position behind the element, or null once something has failed. The node's value
// receives the element name, which the end tag is later compared with.
const char* NWXmlElement::Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    p = SkipWhiteSpace(p, encoding);
    if (p == nullptr || *p == 0) {
        SetDocumentError(NWXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, encoding);
        return nullptr;
    }
    StampLocation(p, data, encoding);
    if (*p != '<') {
        SetDocumentError(NWXML_ERROR_PARSING_ELEMENT, p, data, encoding);
        return nullptr;
    }
    p = SkipWhiteSpace(p + 1, encoding);
    const char* error = p;
    p = ReadName(p, m_value);
    if (p == nullptr || *p == 0) {
        SetDocumentError(NWXML_ERROR_FAILED_TO_READ_ELEMENT_NAME, error, data, encoding);
        return nullptr;
    }

    // Each pass deals with one item: the end of an empty element, the end of the start tag
    // together with the content, or one attribute.
    while (p != nullptr && *p != 0) {
        error = p;
        p = SkipWhiteSpace(p, encoding);
        if (*p == 0) {
            SetDocumentError(NWXML_ERROR_READING_ATTRIBUTES, error, data, encoding);
            return nullptr;
        }
        if (*p == '/') {
            ++p;
            if (*p != '>') {
                SetDocumentError(NWXML_ERROR_PARSING_EMPTY, p, data, encoding);
                return nullptr;
            }
            return p + 1;
        }
        if (*p == '>') {
            // Counts the levels that are open at once, so siblings do not add up. With the limit
            // of 256, the 257th nested element with content is refused, while an empty element
            // returns earlier and is not counted.
            if (data != nullptr && !data->Enter()) {
                SetDocumentError(NWXML_ERROR_PARSING_ELEMENT, p, data, encoding);
                return nullptr;
            }
            p = ReadValue(p + 1, data, encoding);
            if (data != nullptr)
                data->Leave();
            // Null means that the content failed, and a zero byte that the text ended before an
            // end tag. In the first case an error already recorded deeper down stays in force, as
            // the document keeps the first one.
            if (p == nullptr || *p == 0) {
                SetDocumentError(NWXML_ERROR_READING_END_TAG, p, data, encoding);
                return nullptr;
            }
            // The end tag must repeat the name exactly: "</name>".
            const char* q = p;
            // For the name "ab" the bracket is expected at q[4] and parsing resumes at q + 5. The
            // bracket is read only after the whole name has matched, which keeps the index inside
            // the text. White space before the bracket is refused.
            if (q[0] == '<' && q[1] == '/' &&
                std::strncmp(q + 2, Value(), static_cast<size_t>(m_value.GetLength())) == 0 &&
                q[2 + m_value.GetLength()] == '>')
                return q + 3 + m_value.GetLength();
            SetDocumentError(NWXML_ERROR_READING_END_TAG, p, data, encoding);
            return nullptr;
        }

        NWXmlAttribute* attribute = nw_xml_new<NWXmlAttribute>(m_pool, "NWXmlAttribute::new()", m_pool);
        // Must come before the attribute's own Parse, which needs the document to report an error
        // with its exact position.
        attribute->SetDocument(GetDocument());
        error = p;
        p = attribute->Parse(p, data, encoding);
        if (p == nullptr || *p == 0) {
            SetDocumentError(NWXML_ERROR_PARSING_ELEMENT, error, data, encoding);
            // The attribute is not in the list yet, so ClearAttributes would not reach it and it
            // has to be destroyed here. The same holds for the duplicate case below.
            nw_xml_destroy(attribute);
            return nullptr;
        }
        // A repeated attribute makes the document invalid: report it instead of
        // silently dropping the rest of the document.
        if (m_attributes.Find(attribute->Name()) != nullptr) {
            SetDocumentError(NWXML_ERROR_READING_ATTRIBUTES, error, data, encoding);
            nw_xml_destroy(attribute);
            return nullptr;
        }
        // From here on the list owns the attribute, and the element's destructor destroys it.
        m_attributes.Add(attribute);
    }
    return p;
}

// Reads children until an end tag and returns its position unread, so that Parse can compare the
// name. At the end of the text it returns the terminator without reporting anything, and Parse
// raises the error.
const char* NWXmlElement::ReadValue(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    // Remembers where the white space began, because text that is not condensed has to include it.
    // White space directly before a tag makes no text node, as the test below looks at the first
    // byte after it.
    const char* withWhiteSpace = p;
    p = SkipWhiteSpace(p, encoding);
    while (p != nullptr && *p != 0) {
        if (*p != '<') {
            NWXmlText* text = nw_xml_new<NWXmlText>(m_pool, "NWXmlText::new()", m_pool, "");
            LinkEndChild(text);
            p = text->Parse(IsWhiteSpaceCondensed() ? p : withWhiteSpace, data, encoding);
            // Text that turns out blank is unlinked again, so it does not count as a child for
            // GetText or the layout chosen by Print.
            if (text->Blank())
                RemoveChild(text);
        } else {
            if (StringEqual(p, "</", false))
                return p;
            NWXmlNode* node = Identify(p, encoding);
            if (node == nullptr)
                return nullptr;
            LinkEndChild(node);
            p = node->Parse(p, data, encoding);
        }
        withWhiteSpace = p;
        p = SkipWhiteSpace(p, encoding);
    }
    // Reached with null when a child's parse failed; no position is left to report.
    if (p == nullptr)
        SetDocumentError(NWXML_ERROR_READING_ELEMENT_VALUE, nullptr, nullptr, encoding);
    return p;
}

} // namespace NW
