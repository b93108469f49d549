#pragma once
// XML document: the root of the tree, its parse and its error state. Every node and
// string of the document comes from the memory pool it is constructed on.
#include "NWMP/NWXmlNode.h"

namespace NW {

class NWXmlDocument : public NWXmlNode {
public:
    explicit NWXmlDocument(const StackMemPool& pool);

    // True when the file was read and parsed without error.
    bool LoadFile(const char* path, NWXmlEncoding encoding = NWXML_ENCODING_UNKNOWN);
    // False when text or length is missing or the parse recorded an error. CR LF and
    // lone CR become LF first, as for files.
    bool ParseText(const char* text, int length, NWXmlEncoding encoding = NWXML_ENCODING_UNKNOWN);

    NWXmlElement* RootElement() const { return FirstChildElement(); }

    bool Error() const { return m_error; }
    int ErrorId() const { return m_errorId; }
    const char* ErrorDesc() const { return errorString[m_errorId]; }
    // One-based; -1 when the error has no position.
    int ErrorRow() const { return m_errorLocation.row < 0 ? -1 : m_errorLocation.row + 1; }
    int ErrorCol() const { return m_errorLocation.col < 0 ? -1 : m_errorLocation.col + 1; }
    void ClearError();
    // The first error of a parse wins.
    void SetError(int error, const char* p, NWXmlParsingData* data, NWXmlEncoding encoding);

    int TabSize() const { return m_tabSize; }
    void SetTabSize(int tabSize) { m_tabSize = tabSize; }

    void Print(FILE* file) const { Print(file, 0); }

    NWXmlDocument* ToDocument() override { return this; }
    NWXmlNode* Clone() const override;
    void Print(FILE* file, int depth) const override;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) override;

private:
    bool m_error = false;
    int m_errorId = NWXML_NO_ERROR;
    NWXmlCursor m_errorLocation;
    int m_tabSize = 4;
};

} // namespace NW
