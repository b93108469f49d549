#pragma once
// A running sum over the last window of stream time: each value arrives with its packet's start
// time, values as old as the window or older drop out when the next one arrives. The window is
// open at its far end, so that a second holds 25 frames of a 25 fps stream, not 26.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

namespace RyxFlvMux {

template <class Value>
class DampedValue {
 public:
  explicit DampedValue(int64_t window = 10'000'000) : m_window(window) {}

  // Nodes at time - window or earlier go.
  void Add(int64_t time, Value value) {
    Value removed{};
    while (!m_nodes.empty() && m_nodes.front().first <= time - m_window) {
      removed += m_nodes.front().second;
      m_nodes.pop_front();
    }
    m_nodes.emplace_back(time, value);
    m_running = std::max<Value>(m_running - removed, Value{}) + value;
  }

  void Reset(int64_t window) {
    m_window = window;
    m_nodes.clear();
    m_running = Value{};
  }

  Value Running() const { return m_running; }

 private:
  int64_t m_window;
  std::deque<std::pair<int64_t, Value>> m_nodes;
  Value m_running{};
};

}  // namespace RyxFlvMux
