/*
 * Keeps a running sum of timed values by popping expired ones from the front, which relies on
 * times that never go backwards.
 */
#include "media/framework/SlidingWindow.h"

namespace ryxds {

double SlidingWindow::Count(int64_t now, double value) {
  const int64_t edge = now - m_length;
  double removed = 0;
  while (!m_entries.empty()) {
    const int64_t oldest = m_entries.front().time;
    if (m_inclusiveEdge ? oldest > edge : oldest >= edge) break;
    removed += m_entries.front().value;
    m_entries.pop_front();
  }
  m_entries.push_back({now, value});
  // Floating-point subtraction can leave a small negative remainder, so it is floored at zero.
  m_sum = (m_sum - removed > 0 ? m_sum - removed : 0) + value;
  return m_sum;
}

void SlidingWindow::Reset(int64_t length) {
  m_length = length;
  m_entries.clear();
  m_sum = 0;
}

}  // namespace ryxds
