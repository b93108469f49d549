/*
 * Keeps elements chained between two sentinels, m_head and m_tail, so linking and unlinking need
 * no special case for an empty list or for either end. Each linked element points back at its
 * list, which lets it leave by itself, even from its destructor. InsertBefore and Unlink keep the
 * links, that back pointer and the count in step.
 */
#include "NWMP/NWNodeList.h"

namespace NW {

NWNodeList::Node::~Node() { Remove(); }

void NWNodeList::Node::Remove()
{
    if (m_list) m_list->Unlink(this);
}

void NWNodeList::Node::Replace(Node* other)
{
    if (!other || other == this || !m_list) return;
    // The count stays as it is, since one element enters as the other leaves.
    other->m_next = m_next;
    other->m_prev = m_prev;
    other->m_list = m_list;
    m_prev->m_next = other;
    m_next->m_prev = other;
    m_next = m_prev = nullptr;
    m_list = nullptr;
}

NWNodeList::NWNodeList()
{
    m_head.m_next = &m_tail;
    m_tail.m_prev = &m_head;
}

NWNodeList::~NWNodeList()
{
    // A left-over element must not point back at a list that is gone.
    while (RemoveHead()) {
    }
    m_head.m_next = nullptr;
    m_tail.m_prev = nullptr;
}

NWNodeList::Node* NWNodeList::GetAt(uint32_t index) const
{
    if (index >= m_count) return nullptr;
    Node* node = m_head.m_next;
    while (index--) node = node->m_next;
    return node;
}

bool NWNodeList::Contains(const Node* node) const
{
    if (!node) return false;
    for (const Node* n = m_head.m_next; n != &m_tail; n = n->m_next)
        if (n == node) return true;
    return false;
}

void NWNodeList::InsertBefore(Node* position, Node* node)
{
    if (!node || !position || node == position) return;
    // Must come before position's links are read: when node already sits just before position,
    // leaving changes position->m_prev. A move within this list also drops the count by one, which
    // the increment below restores.
    node->Remove();
    node->m_next = position;
    node->m_prev = position->m_prev;
    position->m_prev->m_next = node;
    position->m_prev = node;
    node->m_list = this;
    ++m_count;
}

NWNodeList::Node* NWNodeList::RemoveHead()
{
    if (m_count == 0) return nullptr;
    Node* node = m_head.m_next;
    Unlink(node);
    return node;
}

NWNodeList::Node* NWNodeList::RemoveTail()
{
    if (m_count == 0) return nullptr;
    Node* node = m_tail.m_prev;
    Unlink(node);
    return node;
}

void NWNodeList::Remove(Node* node)
{
    if (node && node->m_list == this) Unlink(node);
}

void NWNodeList::Unlink(Node* node)
{
    node->m_prev->m_next = node->m_next;
    node->m_next->m_prev = node->m_prev;
    node->m_next = node->m_prev = nullptr;
    node->m_list = nullptr;
    --m_count;
}

}  // namespace NW
