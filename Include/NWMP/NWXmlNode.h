#pragma once
// Node of the XML document model: value, parent, children and siblings. Everything of
// a document lives in its memory pool; destroying a node runs destructors only.
#include "NWMP/NWPString.h"
#include "NWMP/NWXmlBase.h"

namespace NW {

class NWXmlDocument;
class NWXmlElement;
class NWXmlComment;
class NWXmlUnknown;
class NWXmlText;
class NWXmlDeclaration;

class NWXmlNode : public NWXmlBase {
public:
    enum NodeType { DOCUMENT = 0, ELEMENT, COMMENT, UNKNOWN, TEXT, DECLARATION, TYPECOUNT };

    NWXmlNode(const NWXmlNode&) = delete;
    NWXmlNode& operator=(const NWXmlNode&) = delete;
    virtual ~NWXmlNode();

    const char* Value() const;
    const NWPString& ValueStr() const { return m_value; }
    void SetValue(const char* value) { m_value.Assign(value != nullptr ? value : ""); }

    // Destroys every child.
    void Clear();

    NWXmlNode* Parent() const { return m_parent; }
    NWXmlNode* FirstChild() const { return m_firstChild; }
    NWXmlNode* FirstChild(const char* value) const;
    NWXmlNode* LastChild() const { return m_lastChild; }
    NWXmlNode* LastChild(const char* value) const;
    NWXmlNode* IterateChildren(const NWXmlNode* previous) const;
    NWXmlNode* IterateChildren(const char* value, const NWXmlNode* previous) const;
    NWXmlNode* PreviousSibling() const { return m_prev; }
    NWXmlNode* PreviousSibling(const char* value) const;
    NWXmlNode* NextSibling() const { return m_next; }
    NWXmlNode* NextSibling(const char* value) const;
    NWXmlElement* FirstChildElement() const;
    NWXmlElement* FirstChildElement(const char* value) const;
    NWXmlElement* NextSiblingElement() const;
    NWXmlElement* NextSiblingElement(const char* value) const;

    // Takes ownership of a node built in this document's pool; null (and the node
    // destroyed) when it is a document.
    NWXmlNode* LinkEndChild(NWXmlNode* node);
    NWXmlNode* InsertEndChild(const NWXmlNode& addThis);
    NWXmlNode* InsertBeforeChild(NWXmlNode* beforeThis, const NWXmlNode& addThis);
    NWXmlNode* InsertAfterChild(NWXmlNode* afterThis, const NWXmlNode& addThis);
    NWXmlNode* ReplaceChild(NWXmlNode* replaceThis, const NWXmlNode& withThis);
    bool RemoveChild(NWXmlNode* removeThis);

    int Type() const { return m_type; }
    bool NoChildren() const { return m_firstChild == nullptr; }
    NWXmlDocument* GetDocument() const;
    const StackMemPool& GetPool() const { return m_pool; }

    // One-based row and column where the node began; 0 when unknown.
    int Row() const { return m_location.row + 1; }
    int Column() const { return m_location.col + 1; }

    virtual NWXmlDocument* ToDocument() { return nullptr; }
    virtual NWXmlElement* ToElement() { return nullptr; }
    virtual NWXmlComment* ToComment() { return nullptr; }
    virtual NWXmlUnknown* ToUnknown() { return nullptr; }
    virtual NWXmlText* ToText() { return nullptr; }
    virtual NWXmlDeclaration* ToDeclaration() { return nullptr; }

    // A copy built in the same pool, not linked anywhere.
    virtual NWXmlNode* Clone() const = 0;
    virtual void Print(FILE* file, int depth) const = 0;
    virtual const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) = 0;

protected:
    NWXmlNode(NodeType type, const StackMemPool& pool);
    NWXmlNode* Identify(const char* p, NWXmlEncoding encoding);
    void CopyTo(NWXmlNode* target) const;
    void StampLocation(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding);
    void SetDocumentError(int error, const char* p, NWXmlParsingData* data, NWXmlEncoding encoding);
    static void Indent(FILE* file, int depth);

    StackMemPool m_pool;
    NWXmlNode* m_parent = nullptr;
    NodeType m_type;
    NWXmlNode* m_firstChild = nullptr;
    NWXmlNode* m_lastChild = nullptr;
    NWPString m_value;
    NWXmlNode* m_prev = nullptr;
    NWXmlNode* m_next = nullptr;
    NWXmlCursor m_location;

private:
    NWXmlNode* LinkBefore(NWXmlNode* beforeThis, NWXmlNode* node);
    // A document can only be the root: records the error and gives null.
    NWXmlNode* RefuseDocument();
};

} // namespace NW
