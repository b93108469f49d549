#pragma once
#include <chrono>
#include <thread>

namespace publishtest {

// Polls the condition every 5 ms; false when it has not held within the time.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace publishtest
