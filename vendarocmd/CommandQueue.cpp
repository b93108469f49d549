/*
 * One mutex and one condition variable serve senders and the command thread alike. A call queues a
 * pointer to its own reply and sleeps until Answer or Close marks it done.
 */
#include "vendarocmd/CommandQueue.h"

bool CommandQueue::Post(uint32_t code) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) return false;
    m_entries.push_back({code, nullptr});
  }
  m_changed.notify_all();
  return true;
}

LONG CommandQueue::Call(uint32_t code) {
  // The reply lives on the caller's stack, so the queue must drop its pointer before this wait can
  // end; Answer and Close do both under the lock.
  Reply reply;
  std::unique_lock<std::mutex> hold(m_lock);
  if (m_closed) return E_UNEXPECTED;
  m_entries.push_back({code, &reply});
  m_changed.notify_all();
  m_changed.wait(hold, [&] { return reply.done; });
  return reply.value;
}

bool CommandQueue::Take(uint32_t& code, bool& needsAnswer) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [&] { return m_closed || !m_entries.empty(); });
  if (m_closed) return false;
  const Entry entry = m_entries.front();
  m_entries.pop_front();
  code = entry.code;
  needsAnswer = entry.reply != nullptr;
  m_taken = entry.reply;
  return true;
}

void CommandQueue::Answer(LONG value) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_taken == nullptr) return;
    m_taken->value = value;
    m_taken->done = true;
    m_taken = nullptr;
  }
  m_changed.notify_all();
}

void CommandQueue::Close() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
    // Only done is set: the value keeps its initial E_UNEXPECTED, which the caller then returns.
    for (const Entry& entry : m_entries)
      if (entry.reply != nullptr) entry.reply->done = true;
    m_entries.clear();
    if (m_taken != nullptr) m_taken->done = true;
    m_taken = nullptr;
  }
  m_changed.notify_all();
}
