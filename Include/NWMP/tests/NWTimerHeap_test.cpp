/*
 * Checks the heap that orders timers, using plain keyed elements in place of timers. The heap
 * holds pointers to elements owned by the test, compares them through Earlier and reports each
 * one's place through SetPosition. Positions start at 1, so the parent of position p is p / 2.
 * Because pointers are stored, the vector must not reallocate while its elements are in the heap.
 */
#include "NWMP/NWTimerHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace NW {
namespace {

struct Element {
    uint64_t key;
    uint32_t position = 0;
};

bool Earlier(const void* first, const void* second)
{
    return static_cast<const Element*>(first)->key < static_cast<const Element*>(second)->key;
}
void SetPosition(void* element, uint32_t position) { static_cast<Element*>(element)->position = position; }

// Every element knows its position and no child comes before its parent.
void ExpectHeap(const NWTimerHeap& heap)
{
    for (uint32_t position = 1; position <= heap.GetCount(); ++position) {
        auto* element = static_cast<const Element*>(heap.GetAt(position));
        ASSERT_EQ(element->position, position);
        if (position > 1) {
            // Asks only that the child is not earlier, so equal keys may stand in either order.
            ASSERT_FALSE(Earlier(element, heap.GetAt(position / 2)));
        }
    }
}

// A small growth step makes the array grow many times on the way.
TEST(NWTimerHeapTest, RandomInsertsAndRemovesKeepTheOrder)
{
    // The fixed seed makes every run use the same sequence.
    std::mt19937 random(7);
    NWTimerHeap heap(Earlier, SetPosition, 4);
    std::vector<Element> elements(300);
    for (auto& element : elements) {
        element.key = random() % 50;  // repeated keys included
        ASSERT_TRUE(heap.Insert(&element));
    }
    ExpectHeap(heap);
    for (int i = 0; i < 150; ++i) {
        // Adding 1 maps the remainder onto the valid positions 1 to GetCount().
        heap.Remove(1 + random() % heap.GetCount());
        ExpectHeap(heap);
    }
    std::vector<uint64_t> popped;
    while (heap.GetCount() > 0) {
        popped.push_back(static_cast<Element*>(heap.GetAt(1))->key);
        heap.Remove(1);
    }
    EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
    EXPECT_EQ(popped.size(), 150u);
}

TEST(NWTimerHeapTest, ChangedKeySiftsEitherWay)
{
    NWTimerHeap heap(Earlier, SetPosition);
    std::vector<Element> elements{{10}, {20}, {30}, {40}, {50}};
    for (auto& element : elements) heap.Insert(&element);
    elements[4].key = 1;
    // The heap can't notice a key changed in place; the caller must sift from the stored position.
    // Here key 1 climbs from position 5 through 2 to the root.
    heap.SiftUp(elements[4].position);
    EXPECT_EQ(heap.GetAt(1), &elements[4]);
    elements[4].key = 99;
    // Key 99 sinks along the smaller children, 10 and then 20, to position 5, which leaves the
    // element with key 10 at the root.
    heap.SiftDown(1);
    EXPECT_EQ(heap.GetAt(1), &elements[0]);
    ExpectHeap(heap);
    heap.Remove(heap.GetCount());
    EXPECT_EQ(heap.GetCount(), 4u);
    EXPECT_EQ(heap.GetAt(5), nullptr);
    ExpectHeap(heap);
}

}  // namespace
}  // namespace NW
