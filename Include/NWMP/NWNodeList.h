#pragma once
// The one list type of the foundation: intrusive and doubly linked. A node sits in at most one
// list at a time. Lists do not lock; their owner guards them.

#include <cstdint>

namespace NW {

class NWNodeList {
public:
    class Node {
    public:
        Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // Leaves the list that holds the node.
        virtual ~Node();

        // Unlinks the node from whatever list holds it; nothing when it is in none.
        void Remove();
        // The successor: the list's End after the last element.
        Node* Next() const { return m_next; }
        Node* Prev() const { return m_prev; }
        NWNodeList* GetList() const { return m_list; }
        // The other node, which must be in no list, takes this node's place; this node ends unlinked.
        void Replace(Node* other);

    private:
        friend class NWNodeList;
        Node* m_next = nullptr;
        Node* m_prev = nullptr;
        NWNodeList* m_list = nullptr;
    };

    NWNodeList();
    NWNodeList(const NWNodeList&) = delete;
    NWNodeList& operator=(const NWNodeList&) = delete;
    // Owners remove and delete their elements first; any left over are unlinked, never deleted.
    virtual ~NWNodeList();

    Node* Begin() const { return m_head.m_next; }
    const Node* End() const { return &m_tail; }
    Node* End() { return &m_tail; }
    uint32_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // Null when the index is not below the count.
    Node* GetAt(uint32_t index) const;
    bool Contains(const Node* node) const;
    // A node in a list leaves it first; a null node does nothing.
    void InsertBefore(Node* position, Node* node);
    void AddTail(Node* node) { InsertBefore(&m_tail, node); }
    Node* RemoveHead();
    Node* RemoveTail();
    // Unlinks a node that is in this list.
    void Remove(Node* node);

private:
    void Unlink(Node* node);

    Node m_head;
    Node m_tail;
    uint32_t m_count = 0;
};

// Typed access to a list of one element class.
template <class T>
class TNodeList : public NWNodeList {
public:
    T* Begin() const { return static_cast<T*>(NWNodeList::Begin()); }
    T* GetAt(uint32_t index) const { return static_cast<T*>(NWNodeList::GetAt(index)); }
    T* RemoveHead() { return static_cast<T*>(NWNodeList::RemoveHead()); }
    T* RemoveTail() { return static_cast<T*>(NWNodeList::RemoveTail()); }
    // The element after node, null at the end.
    T* NextOf(const T* node) const
    {
        Node* next = node->Next();
        return next == End() ? nullptr : static_cast<T*>(next);
    }
};

}  // namespace NW
