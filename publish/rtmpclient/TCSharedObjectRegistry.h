#pragma once
// The shared states of one connection, by name, connection address and persistence. A state
// lives while the registry or a shared object holds it.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "publish/rtmpclient/TCSharedState.h"

namespace rtmpclient {

class TCSharedObjectRegistry {
 public:
  // The registered state of the key, or a new one made with the sink and sender.
  std::shared_ptr<TCSharedState> get(const std::string& name, const std::string& address, bool persistent,
                                     ISharedObjectSink* sink, TCSharedState::Sender sender, void* context);
  std::shared_ptr<TCSharedState> find(const std::string& name, const std::string& address, bool persistent);
  void clear();

 private:
  std::mutex m_lock;
  std::vector<std::shared_ptr<TCSharedState>> m_states;
};

}  // namespace rtmpclient
