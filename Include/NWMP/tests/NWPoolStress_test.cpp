// Many threads create and destroy pooled objects and memory-pool holders at once, handing some of
// them to other threads to release. Run under ASan, TSan and valgrind.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWPString.h"
#include "NWMP/StackMemPool.h"

using namespace NW;

namespace {

// The complement in check ties the two fields together, so a block handed out twice or overwritten
// while in use is likely to break the pair.
struct Packet : NWPooled<Packet, 16> {
    explicit Packet(uint32_t v) : value(v) {}
    uint32_t value;
    uint32_t check = ~value;
};

constexpr int kThreads = 8;
constexpr int kRounds = 1500;

// A hand-over slot per thread: what one thread puts there, the next thread releases.
struct Handover {
    NWMutex lock;
    std::vector<Packet*> packets;
    std::vector<StackMemPool> pools;
    std::vector<NWPString> strings;
};

}  // namespace

TEST(NWPoolStress, ConcurrentCreateAndDestroyOfPooledObjectsAndPoolHolders)
{
    std::vector<Handover> slots(kThreads);
    std::atomic<bool> corrupted{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The threads form a ring: each fills its neighbour's slot and empties its own, so
            // many objects are released on a thread that did not create them.
            Handover& mine = slots[t];
            Handover& next = slots[(t + 1) % kThreads];
            std::vector<Packet*> live;
            for (int round = 0; round < kRounds; ++round) {
                // The thread number sits above bit 20 and the round below it, so no two rounds
                // share a value: thread 3, round 5 gives 3145733.
                uint32_t v = uint32_t(t) << 20 | uint32_t(round);
                live.push_back(new Packet(v));
                // Packets pile up to 21 before they are deleted together, so the pool sees bursts
                // of releases as well as single ones.
                if (live.size() > 20) {
                    for (Packet* p : live) {
                        if (p->check != ~p->value) corrupted = true;
                        delete p;
                    }
                    live.clear();
                }

                StackMemPool pool;
                auto* text = static_cast<char*>(pool.Alloc(64 + round % 3000));
                text[0] = 'x';
                StackMemPool shared(pool);
                NWPString s(shared, "stress");
                s.AppendFormat("-%d-%d", t, round);
                NWPString own("own", 0);
                own.AppendString(s);
                {
                    // This lock is released before the thread takes its own slot's lock. Holding
                    // both could deadlock the ring.
                    NWMutexLock hold(next.lock);
                    next.packets.push_back(new Packet(v));
                    // The copied holder outlives this round's pool and shared, so the last release
                    // may happen on the neighbour's thread.
                    next.pools.push_back(shared);
                    next.strings.push_back(own);
                }
                if (round % 7 == 0) {
                    NWMutexLock hold(mine.lock);
                    for (Packet* p : mine.packets) {
                        if (p->check != ~p->value) corrupted = true;
                        delete p;
                    }
                    mine.packets.clear();
                    // Allocating through the held copy shows that the memory pool still works
                    // after its creator may have dropped its own holders.
                    for (StackMemPool& held : mine.pools) held.Alloc(32);
                    mine.pools.clear();
                    // Each string begins with "own", so the appended "stress" must start at index
                    // 3.
                    for (NWPString& str : mine.strings)
                        if (str.Find("stress") != 3) corrupted = true;
                    mine.strings.clear();
                }
            }
            for (Packet* p : live) delete p;
        });
    }
    for (auto& thread : threads) thread.join();
    // The slots still hold what arrived after their owners' last emptying. All threads are joined,
    // so no lock is needed.
    for (Handover& slot : slots) {
        for (Packet* p : slot.packets) delete p;
        slot.packets.clear();
        slot.pools.clear();
        slot.strings.clear();
    }
    EXPECT_FALSE(corrupted.load());
}
