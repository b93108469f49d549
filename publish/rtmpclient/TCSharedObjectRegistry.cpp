/*
 * Keeps one shared state per name, address and persistence flag, so that users of the same object
 * work on the same data. Lookups scan a list under the lock and hand out shared pointers.
 */
#include "publish/rtmpclient/TCSharedObjectRegistry.h"

namespace rtmpclient {

std::shared_ptr<TCSharedState> TCSharedObjectRegistry::get(const std::string& name, const std::string& address,
                                                           bool persistent, ISharedObjectSink* sink,
                                                           TCSharedState::Sender sender, void* context) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const auto& state : m_states)
    if (state->matches(name, address, persistent)) return state;
  // An existing state keeps its first sink, sender and context; those of a later call are ignored.
  m_states.push_back(std::make_shared<TCSharedState>(name, address, persistent, sink, sender, context));
  return m_states.back();
}

std::shared_ptr<TCSharedState> TCSharedObjectRegistry::find(const std::string& name, const std::string& address,
                                                            bool persistent) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const auto& state : m_states)
    if (state->matches(name, address, persistent)) return state;
  return nullptr;
}

void TCSharedObjectRegistry::clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  // States still held elsewhere live on but are no longer found.
  m_states.clear();
}

}  // namespace rtmpclient
