#pragma once
// The status list a library callback fills and a blocked caller waits on. The caller issues its
// request under the lock, so that no answer is handled before the request call has returned.
#include <functional>

#include "media/framework/SyncObject.h"
#include "publish/connection/StatusRecord.h"

namespace publish {

class StatusWaiter {
 public:
  StatusWaiter() : m_event(false) {}
  virtual ~StatusWaiter() = default;
  StatusWaiter(const StatusWaiter&) = delete;
  StatusWaiter& operator=(const StatusWaiter&) = delete;

  // Runs issue under the lock, waits up to milliseconds for a status, then takes the list. The
  // wait ends early once gone (when given) holds: nothing will answer any more.
  StatusList Request(const std::function<void()>& issue, DWORD milliseconds,
                     const std::function<bool()>& gone = nullptr);
  StatusList Copy();
  void Replace(const StatusList& list);

 protected:
  // Under the lock: appends the record (when keep) and wakes the waiter (when wake), then runs
  // report, still under the lock.
  void Add(const StatusRecord& record, bool keep, bool wake, const std::function<void()>& report);
  ryxcommon::OS::Mutex& mutex() { return m_mutex; }

 private:
  ryxcommon::OS::Mutex m_mutex;
  ryxcommon::OS::Event m_event;
  StatusList m_list;
};

}  // namespace publish
