/*
 * Implements the tree that the XML node types share: a parent pointer plus a doubly linked list of
 * children with both ends held by the parent. Insertions end in LinkBefore, which is the one place
 * that links a node among siblings, and RemoveChild and Clear are the ways out. Insert and replace
 * calls work on clones, while LinkEndChild takes the node itself. Errors travel up the parent
 * chain to the document, so a node reports one only while it hangs below a document.
 */
#include "NWMP/NWXmlNode.h"

#include "NWMP/NWXmlComment.h"
#include "NWMP/NWXmlDeclaration.h"
#include "NWMP/NWXmlDocument.h"
#include "NWMP/NWXmlElement.h"
#include "NWMP/NWXmlText.h"
#include "NWMP/NWXmlUnknown.h"

#include <cstring>

namespace NW {

// The value string uses the same pool as the node. m_pool is declared before m_value, so the
// node's hold on the pool is given up only after the string is destroyed.
NWXmlNode::NWXmlNode(NodeType type, const StackMemPool& pool) : m_pool(pool), m_type(type), m_value(pool) {}

NWXmlNode::~NWXmlNode() { Clear(); }

const char* NWXmlNode::Value() const
{
    return m_value.c_str();
}

void NWXmlNode::Clear()
{
    NWXmlNode* node = m_firstChild;
    while (node != nullptr) {
        // The successor must be read first, since the node is destroyed on the next line.
        NWXmlNode* next = node->m_next;
        nw_xml_destroy(node);
        node = next;
    }
    m_firstChild = nullptr;
    m_lastChild = nullptr;
}

// A null value matches nothing, so this gives null and not the first child as the overload without
// arguments does.
NWXmlNode* NWXmlNode::FirstChild(const char* value) const
{
    for (NWXmlNode* node = m_firstChild; node != nullptr; node = node->m_next)
        if (value != nullptr && node->m_value == value)
            return node;
    return nullptr;
}

NWXmlNode* NWXmlNode::LastChild(const char* value) const
{
    for (NWXmlNode* node = m_lastChild; node != nullptr; node = node->m_prev)
        if (value != nullptr && node->m_value == value)
            return node;
    return nullptr;
}

// Start with null and pass back each result to walk the children. The previous node must still
// exist, because its own link is followed; fetch the successor before removing it.
NWXmlNode* NWXmlNode::IterateChildren(const NWXmlNode* previous) const
{
    return previous == nullptr ? m_firstChild : previous->m_next;
}

NWXmlNode* NWXmlNode::IterateChildren(const char* value, const NWXmlNode* previous) const
{
    return previous == nullptr ? FirstChild(value) : previous->NextSibling(value);
}

NWXmlNode* NWXmlNode::PreviousSibling(const char* value) const
{
    for (NWXmlNode* node = m_prev; node != nullptr; node = node->m_prev)
        if (value != nullptr && node->m_value == value)
            return node;
    return nullptr;
}

NWXmlNode* NWXmlNode::NextSibling(const char* value) const
{
    for (NWXmlNode* node = m_next; node != nullptr; node = node->m_next)
        if (value != nullptr && node->m_value == value)
            return node;
    return nullptr;
}

NWXmlElement* NWXmlNode::FirstChildElement() const
{
    for (NWXmlNode* node = m_firstChild; node != nullptr; node = node->m_next)
        if (NWXmlElement* element = node->ToElement())
            return element;
    return nullptr;
}

// Nodes of other types may carry the same value: with a text "a" followed by an element "a", the
// text is found first, fails ToElement, and the search goes on to the element.
NWXmlElement* NWXmlNode::FirstChildElement(const char* value) const
{
    for (NWXmlNode* node = FirstChild(value); node != nullptr; node = node->NextSibling(value))
        if (NWXmlElement* element = node->ToElement())
            return element;
    return nullptr;
}

NWXmlElement* NWXmlNode::NextSiblingElement() const
{
    for (NWXmlNode* node = m_next; node != nullptr; node = node->m_next)
        if (NWXmlElement* element = node->ToElement())
            return element;
    return nullptr;
}

NWXmlElement* NWXmlNode::NextSiblingElement(const char* value) const
{
    for (NWXmlNode* node = NextSibling(value); node != nullptr; node = node->NextSibling(value))
        if (NWXmlElement* element = node->ToElement())
            return element;
    return nullptr;
}

// Nodes store no document pointer, so this climbs the parents, starting with the node itself. A
// detached subtree gives null.
NWXmlDocument* NWXmlNode::GetDocument() const
{
    for (const NWXmlNode* node = this; node != nullptr; node = node->m_parent)
        if (node->m_type == DOCUMENT)
            return const_cast<NWXmlNode*>(node)->ToDocument();
    return nullptr;
}

NWXmlNode* NWXmlNode::RefuseDocument()
{
    SetDocumentError(NWXML_ERROR_DOCUMENT_TOP_ONLY, nullptr, nullptr, NWXML_ENCODING_UNKNOWN);
    return nullptr;
}

// Inserts before the given child, or at the end when beforeThis is null. The node must not be
// linked elsewhere, as its old neighbours are not updated. With children A and B, putting X before
// B sets X's previous to A, A's next to X and B's previous to X.
NWXmlNode* NWXmlNode::LinkBefore(NWXmlNode* beforeThis, NWXmlNode* node)
{
    if (node->m_type == DOCUMENT) {
        // Ownership has already passed to this call, so a refused node is destroyed here.
        nw_xml_destroy(node);
        return RefuseDocument();
    }
    node->m_parent = this;
    node->m_next = beforeThis;
    // Must be read before beforeThis->m_prev is overwritten below.
    node->m_prev = beforeThis != nullptr ? beforeThis->m_prev : m_lastChild;
    if (node->m_prev != nullptr)
        node->m_prev->m_next = node;
    else
        m_firstChild = node;
    if (beforeThis != nullptr)
        beforeThis->m_prev = node;
    else
        m_lastChild = node;
    return node;
}

NWXmlNode* NWXmlNode::LinkEndChild(NWXmlNode* node)
{
    return node != nullptr ? LinkBefore(nullptr, node) : nullptr;
}

NWXmlNode* NWXmlNode::InsertEndChild(const NWXmlNode& addThis)
{
    if (addThis.m_type == DOCUMENT)
        return RefuseDocument();
    return LinkBefore(nullptr, addThis.Clone());
}

// A null position is refused here, although LinkBefore would take it as an append. The parent
// check keeps a node of another list from being relinked into this one.
NWXmlNode* NWXmlNode::InsertBeforeChild(NWXmlNode* beforeThis, const NWXmlNode& addThis)
{
    if (beforeThis == nullptr || beforeThis->m_parent != this)
        return nullptr;
    if (addThis.m_type == DOCUMENT)
        return RefuseDocument();
    return LinkBefore(beforeThis, addThis.Clone());
}

NWXmlNode* NWXmlNode::InsertAfterChild(NWXmlNode* afterThis, const NWXmlNode& addThis)
{
    if (afterThis == nullptr || afterThis->m_parent != this)
        return nullptr;
    // Inserting after a child is inserting before its successor; the last child has none, so that
    // case becomes an append.
    if (afterThis->m_next != nullptr)
        return InsertBeforeChild(afterThis->m_next, addThis);
    return InsertEndChild(addThis);
}

// The new node goes in before the old one goes out. A refused insertion thus leaves the old child
// in place, and withThis may be the replaced node or lie inside it, since it is cloned first.
NWXmlNode* NWXmlNode::ReplaceChild(NWXmlNode* replaceThis, const NWXmlNode& withThis)
{
    if (replaceThis == nullptr || replaceThis->m_parent != this)
        return nullptr;
    NWXmlNode* node = InsertBeforeChild(replaceThis, withThis);
    if (node != nullptr)
        RemoveChild(replaceThis);
    return node;
}

// Each end of the list moves when the removed node has no neighbour on that side; removing an only
// child leaves both ends null. The pointer is dead after a true result.
bool NWXmlNode::RemoveChild(NWXmlNode* removeThis)
{
    if (removeThis == nullptr || removeThis->m_parent != this)
        return false;
    if (removeThis->m_next != nullptr)
        removeThis->m_next->m_prev = removeThis->m_prev;
    else
        m_lastChild = removeThis->m_prev;
    if (removeThis->m_prev != nullptr)
        removeThis->m_prev->m_next = removeThis->m_next;
    else
        m_firstChild = removeThis->m_next;
    nw_xml_destroy(removeThis);
    return true;
}

// Copies just the value and source position. Links and children stay as they are in the target,
// and a Clone must add whatever its own type holds, such as the CDATA flag of a text.
void NWXmlNode::CopyTo(NWXmlNode* target) const
{
    target->m_value.Assign(m_value.c_str(), m_value.GetLength());
    target->m_location = m_location;
}

// Without parsing data the old position stays. Otherwise the cursor has to be stamped to p before
// it is read.
void NWXmlNode::StampLocation(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    if (data != nullptr) {
        data->Stamp(p, encoding);
        m_location = data->Cursor();
    }
}

// The error is dropped when the node has no document above it.
void NWXmlNode::SetDocumentError(int error, const char* p, NWXmlParsingData* data, NWXmlEncoding encoding)
{
    if (NWXmlDocument* doc = GetDocument())
        doc->SetError(error, p, data, encoding);
}

void NWXmlNode::Indent(FILE* file, int depth)
{
    for (int i = 0; i < depth; ++i)
        std::fputs("    ", file);
}

// Picks the node type from the opening characters and builds an empty node without consuming
// input; the caller still has to parse and link it. Null means that no markup starts here. The
// longer "<!--" and "<![CDATA[" must be tested before "<!", which would match them too. A closing
// tag such as "</a>" ends in the last branch, as '/' is neither a letter nor an underscore.
NWXmlNode* NWXmlNode::Identify(const char* p, NWXmlEncoding encoding)
{
    p = SkipWhiteSpace(p, encoding);
    if (p == nullptr || *p != '<')
        return nullptr;
    NWXmlNode* node;
    if (StringEqual(p, "<?xml", true))
        node = nw_xml_new<NWXmlDeclaration>(m_pool, "NWXmlDeclaration::new()", m_pool);
    else if (StringEqual(p, "<!--", false))
        node = nw_xml_new<NWXmlComment>(m_pool, "NWXmlComment::new()", m_pool);
    else if (StringEqual(p, "<![CDATA[", false)) {
        NWXmlText* text = nw_xml_new<NWXmlText>(m_pool, "NWXmlText::new()", m_pool, "");
        // The flag sends the text's Parse down its CDATA branch.
        text->SetCDATA(true);
        node = text;
    } else if (StringEqual(p, "<!", false))
        node = nw_xml_new<NWXmlUnknown>(m_pool, "NWXmlUnknown::new()", m_pool);
    else if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
        node = nw_xml_new<NWXmlElement>(m_pool, "NWXmlElement::new()", m_pool, "");
    else
        node = nw_xml_new<NWXmlUnknown>(m_pool, "NWXmlUnknown::new()", m_pool);
    // Only the parent is set, so that errors raised while parsing can reach the document before
    // the node joins the child list.
    node->m_parent = this;
    return node;
}

} // namespace NW
