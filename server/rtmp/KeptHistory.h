#pragma once
// The total of the live publishers' kept packets, beside each publisher's own caps: past
// the total, the oldest kept packets of the largest histories go first. Publishers report their
// kept bytes after every change; the trimming runs on whichever publisher passed the total, with
// no publisher lock held, and takes one publisher's lock at a time.
#include <atomic>
#include <cstdint>

namespace RTMP {

class Publisher;

class KeptHistory {
public:
    static constexpr uint64_t kDefaultTotalBytes = 256ull << 20;
    // What histories of one size lose in turn while the total is passed.
    static constexpr uint64_t kTrimStepBytes = 256ull << 10;
    // A publisher that leaves with at least this much history gives its memory back at once.
    static constexpr uint64_t kReleaseAfterBytes = 1ull << 20;

    // The total for every publisher of the process; 0 keeps the default.
    static void SetTotal(uint64_t bytes);
    static uint64_t Total();
    // Bytes kept by every publisher together.
    static uint64_t Kept() { return s_kept.load(); }

    // A publisher takes part from its registration until it leaves (no publisher lock held).
    static void Join(Publisher* publisher);
    // With the history it kept before it left: a large one's memory goes back to the system.
    static void Leave(Publisher* publisher, uint64_t keptBytes);
    // Called under the publisher's lock with the change of its kept bytes.
    static void Change(int64_t bytes) { s_kept += static_cast<uint64_t>(bytes); }
    // Trims the largest histories while the total is passed (no publisher lock held).
    static void Enforce();

private:
    static std::atomic<uint64_t> s_kept;
};

} // namespace RTMP
