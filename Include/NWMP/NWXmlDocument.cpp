/*
 * Turns a file or a text buffer into a node tree and keeps the error state of that work. LoadFile
 * reads the whole file into pool memory and hands it to ParseText, which normalises the line ends
 * and calls Parse. Parse identifies, links and parses one top-level node after another. LoadFile
 * clears the old tree first, while ParseText appends to the children already there.
 */
#include "NWMP/NWXmlDocument.h"

#include "NWMP/NWXmlDeclaration.h"
#include "NWMP/NWXmlElement.h"

#include <cstring>
#include <strings.h>

namespace NW {

NWXmlDocument::NWXmlDocument(const StackMemPool& pool) : NWXmlNode(DOCUMENT, pool) {}

void NWXmlDocument::ClearError()
{
    m_error = false;
    m_errorId = NWXML_NO_ERROR;
    m_errorLocation = NWXmlCursor();
}

// Later calls return at once until ClearError runs, so follow-up errors from outer nodes do not
// hide the first cause. A position is recorded only when both the text pointer and the parsing
// data are given.
void NWXmlDocument::SetError(int error, const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    if (m_error)
        return;
    m_error = true;
    m_errorId = error;
    m_errorLocation = NWXmlCursor();
    if (p != nullptr && data != nullptr) {
        data->Stamp(p, encoding);
        m_errorLocation = data->Cursor();
    }
}

bool NWXmlDocument::LoadFile(const char* path, NWXmlEncoding encoding)
{
    Clear();
    ClearError();
    SetValue(path);
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        SetError(NWXML_ERROR_OPENING_FILE, nullptr, nullptr, NWXML_ENCODING_UNKNOWN);
        return false;
    }
    // Stays -1 when seeking fails, so a failed size query is reported as an opening error, while a
    // length of zero is reported as an empty document.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length <= 0) {
        std::fclose(file);
        SetError(length == 0 ? NWXML_ERROR_DOCUMENT_EMPTY : NWXML_ERROR_OPENING_FILE, nullptr, nullptr,
                 NWXML_ENCODING_UNKNOWN);
        return false;
    }
    char* text = static_cast<char*>(m_pool.Alloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) {
        std::fclose(file);
        throw NWException("NWXmlDocument::new()", "Invalid memory pool!");
    }
    bool read = std::fread(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    std::fclose(file);
    if (!read) {
        SetError(NWXML_ERROR_OPENING_FILE, nullptr, nullptr, NWXML_ENCODING_UNKNOWN);
        return false;
    }
    return ParseText(text, static_cast<int>(length), encoding);
}

bool NWXmlDocument::ParseText(const char* text, int length, NWXmlEncoding encoding)
{
    if (text == nullptr || length <= 0)
        return false;
    // Line ends become LF; the copy stops at an embedded zero byte like the parse.
    NWPString normalised(m_pool);
    char* out = normalised.GetAppendBuffer(length);
    if (out == nullptr)
        throw NWException("NWXmlDocument::new()", "Invalid memory pool!");
    // The result never outgrows the input, because CR LF shrinks to one byte: the six bytes a, CR,
    // LF, b, CR, c become the five bytes a, LF, b, LF, c.
    int n = 0;
    for (int i = 0; i < length && text[i] != 0; ++i) {
        if (text[i] == '\r') {
            out[n++] = '\n';
            if (i + 1 < length && text[i + 1] == '\n')
                ++i;
        } else {
            out[n++] = text[i];
        }
    }
    out[n] = 0;
    normalised.ReleaseAppendBuffer(n);
    // The returned pointer refers to the local copy, so it is dropped and success is read from the
    // error state.
    Parse(normalised.c_str(), nullptr, encoding);
    return !Error();
}

const char* NWXmlDocument::Parse(const char* p, NWXmlParsingData*, NWXmlEncoding encoding)
{
    ClearError();
    if (p == nullptr || *p == 0) {
        SetError(NWXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, NWXML_ENCODING_UNKNOWN);
        return nullptr;
    }
    // Position tracking starts afresh for each document parse, which is why the caller's parsing
    // data is ignored.
    NWXmlParsingData data(p, m_tabSize);
    m_location = NWXmlCursor{0, 0};

    // A byte order mark counts only when the caller named no encoding. The tests stop at the first
    // mismatch, so a shorter text is not read past its terminator.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (encoding == NWXML_ENCODING_UNKNOWN && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        encoding = NWXML_ENCODING_UTF8;

    p = SkipWhiteSpace(p, encoding);
    while (p != nullptr && *p != 0) {
        NWXmlNode* node = Identify(p, encoding);
        if (node == nullptr)
            break;
        // Linked before it is parsed, so a node whose parse fails stays in the tree.
        LinkEndChild(node);
        p = node->Parse(p, &data, encoding);
        // A declaration settles the encoding for the nodes after it: none given, "UTF-8" or "utf8"
        // selects UTF-8, anything else, such as "ISO-8859-1", selects the legacy mode. An encoding
        // that is already known is not overridden.
        if (encoding == NWXML_ENCODING_UNKNOWN && node->ToDeclaration() != nullptr) {
            const char* enc = node->ToDeclaration()->Encoding();
            if (*enc == 0 || strcasecmp(enc, "UTF-8") == 0 || strcasecmp(enc, "UTF8") == 0)
                encoding = NWXML_ENCODING_UTF8;
            else
                encoding = NWXML_ENCODING_LEGACY;
        }
        p = SkipWhiteSpace(p, encoding);
    }
    if (m_firstChild == nullptr) {
        SetError(NWXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, encoding);
        return nullptr;
    }
    return p;
}

// Makes a deep copy on the same pool, so the copy cannot outlive that pool. The error state and
// tab size go along with the nodes.
NWXmlNode* NWXmlDocument::Clone() const
{
    NWXmlDocument* clone = nw_xml_new<NWXmlDocument>(m_pool, "NWXmlDocument::new()", m_pool);
    CopyTo(clone);
    clone->m_tabSize = m_tabSize;
    clone->m_error = m_error;
    clone->m_errorId = m_errorId;
    clone->m_errorLocation = m_errorLocation;
    for (NWXmlNode* node = m_firstChild; node != nullptr; node = node->NextSibling())
        clone->LinkEndChild(node->Clone());
    return clone;
}

void NWXmlDocument::Print(FILE* file, int) const
{
    for (NWXmlNode* node = m_firstChild; node != nullptr; node = node->NextSibling()) {
        node->Print(file, 0);
        std::fputc('\n', file);
    }
}

} // namespace NW
