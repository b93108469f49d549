#pragma once
// A count over a sliding window of stream time: entries of (time, value), the oldest leaving as
// the window moves on, with a running sum of what is inside.
#include <cstdint>
#include <deque>

namespace ryxds {

class SlidingWindow {
 public:
  // inclusiveEdge: an entry exactly one window length old leaves too.
  explicit SlidingWindow(bool inclusiveEdge) : m_inclusiveEdge(inclusiveEdge) {}

  // Drops the entries that left the window before `now`, adds (now, value), returns the sum.
  double Count(int64_t now, double value);
  void Reset(int64_t length);
  double Sum() const { return m_sum; }

 private:
  struct Entry {
    int64_t time;
    double value;
  };

  const bool m_inclusiveEdge;
  int64_t m_length = 10000000;
  std::deque<Entry> m_entries;
  double m_sum = 0;
};

}  // namespace ryxds
