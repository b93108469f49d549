/*
 * Checks a linked list whose links live inside the nodes themselves. The list does not own its
 * nodes, and a node is in one list at a time. Either side may be destroyed first: a dying node
 * leaves its list, and a dying list detaches its nodes.
 */
#include "NWMP/NWNodeList.h"

#include <gtest/gtest.h>

using namespace NW;

namespace {
struct Item : NWNodeList::Node {
    explicit Item(int v) : value(v) {}
    int value;
};
}  // namespace

TEST(NWNodeList, NewListIsEmpty)
{
    NWNodeList list;
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Begin(), list.End());
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    EXPECT_EQ(list.GetAt(0), nullptr);
}

TEST(NWNodeList, KeepsInsertionOrderAndIndexes)
{
    TNodeList<Item> list;
    Item a(1), b(2), c(3);
    list.AddTail(&a);
    list.AddTail(&c);
    list.InsertBefore(&c, &b);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetAt(0), &a);
    EXPECT_EQ(list.GetAt(2), &c);
    EXPECT_EQ(list.GetAt(3), nullptr);
    int expected = 1;
    // The typed NextOf gives null after the last item, which ends the loop; the untyped Next gives
    // End() there.
    for (Item* i = list.Begin(); i; i = list.NextOf(i)) EXPECT_EQ(i->value, expected++);
    EXPECT_TRUE(list.Contains(&b));
    EXPECT_FALSE(list.Contains(nullptr));
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.GetCount(), 1u);
    list.AddTail(nullptr);
    EXPECT_EQ(list.GetCount(), 1u);
    b.Remove();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(NWNodeList, AddingANodeOfAnotherListMovesIt)
{
    NWNodeList a, b;
    Item x(1), y(2);
    a.AddTail(&x);
    a.AddTail(&y);
    // Adding x here unlinks it from a first, so both counts change with a single call.
    b.AddTail(&x);
    EXPECT_EQ(a.GetCount(), 1u);
    EXPECT_EQ(b.GetCount(), 1u);
    EXPECT_EQ(x.GetList(), &b);
    EXPECT_FALSE(a.Contains(&x));
    b.Remove(&y);  // not in b: nothing
    EXPECT_EQ(a.GetCount(), 1u);
}

TEST(NWNodeList, DestroyingANodeRemovesItFromItsList)
{
    NWNodeList list;
    Item keep(1);
    list.AddTail(&keep);
    {
        // Leaving this scope destroys the node, which takes itself out of the list.
        Item gone(2);
        list.AddTail(&gone);
        EXPECT_EQ(list.GetCount(), 2u);
    }
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(keep.Next(), list.End());
    keep.Remove();
    keep.Remove();  // in no list: nothing
}

TEST(NWNodeList, ReplaceTakesTheNodesPlace)
{
    NWNodeList list;
    Item a(1), b(2), c(3), r(9);
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    b.Replace(&r);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetAt(1), &r);
    EXPECT_EQ(r.GetList(), &list);
    // The replaced node belongs to no list afterwards, while r takes over its neighbours on both
    // sides.
    EXPECT_EQ(b.GetList(), nullptr);
    EXPECT_EQ(a.Next(), &r);
    EXPECT_EQ(r.Next(), &c);
    EXPECT_EQ(c.Prev(), &r);
}

TEST(NWNodeList, NodesOutliveADestroyedList)
{
    // Declared outside the scope so that it lives longer than the list.
    Item survivor(1);
    {
        NWNodeList list;
        list.AddTail(&survivor);
    }
    EXPECT_EQ(survivor.GetList(), nullptr);
}
