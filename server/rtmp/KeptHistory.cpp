#include "KeptHistory.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "NWMP/NWFixedAlloc.h"
#include "Publisher.h"

using namespace NW;

namespace RTMP {

std::atomic<uint64_t> KeptHistory::s_kept{0};

namespace {

struct Members {
    std::mutex lock;
    std::set<Publisher*> publishers;
    std::atomic<uint64_t> total{KeptHistory::kDefaultTotalBytes};
};

Members& TheMembers()
{
    static Members* members = new Members;  // lives for the process
    return *members;
}

} // namespace

void KeptHistory::SetTotal(uint64_t bytes) { TheMembers().total = bytes != 0 ? bytes : kDefaultTotalBytes; }

uint64_t KeptHistory::Total() { return TheMembers().total.load(); }

void KeptHistory::Join(Publisher* publisher)
{
    std::lock_guard<std::mutex> lock(TheMembers().lock);
    TheMembers().publishers.insert(publisher);
}

void KeptHistory::Leave(Publisher* publisher, uint64_t keptBytes)
{
    Members& members = TheMembers();
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(members.lock);
        if (members.publishers.erase(publisher) == 0) return;
        last = members.publishers.empty();
    }
    // Small histories are left to the pools: giving memory back walks every pool.
    if (last || keptBytes >= kReleaseAfterBytes) NWFixedAlloc::ReleaseUnusedInAll();
}

void KeptHistory::Enforce()
{
    Members& members = TheMembers();
    // One trimmer at a time; a publisher that finds one at work goes on with its packets.
    std::unique_lock<std::mutex> lock(members.lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    while (s_kept > members.total) {
        Publisher* largest = nullptr;
        uint64_t largestBytes = 0, nextBytes = 0;
        for (Publisher* publisher : members.publishers) {
            uint64_t bytes = publisher->KeptBytes();
            if (bytes > largestBytes) {
                nextBytes = largestBytes;
                largestBytes = bytes;
                largest = publisher;
            } else {
                nextBytes = std::max(nextBytes, bytes);
            }
        }
        if (largest == nullptr) break;
        // By what passes the total, but not below the next largest, which loses next; histories
        // of one size lose a step in turn.
        uint64_t over = s_kept - members.total;
        uint64_t drop = std::max(std::min(over, largestBytes - nextBytes), std::min(over, kTrimStepBytes));
        largest->TrimKeptTo(largestBytes - std::min(largestBytes, drop));
        // Its publisher's own packets may have come in between; only no progress at all ends it.
        if (largest->KeptBytes() >= largestBytes) break;
    }
}

} // namespace RTMP
