/*
 * Waits up to m_waitMs for the done signal, and passes a message between threads under a lock the
 * wait does not take.
 */
#include "publish/connection/AccessContainer.h"

namespace publish {

bool AccessContainer::WaitDone() {
  m_doneEvent.Lock(m_waitMs);
  return !m_doneEvent.TimedOut();
}

void AccessContainer::SetMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_message = text.substr(0, 1024);
}

std::string AccessContainer::GetMessage() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_message;
}

}  // namespace publish
