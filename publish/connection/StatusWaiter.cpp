/*
 * Couples a library callback to a blocked caller through one mutex, one event and one list: Add
 * fills the list and sets the event, and Request issues, waits unlocked and empties the list.
 */
#include "publish/connection/StatusWaiter.h"

#include <algorithm>

namespace publish {

using ryxcommon::OS::Lock;

StatusList StatusWaiter::Request(const std::function<void()>& issue, DWORD milliseconds,
                                 const std::function<bool()>& gone) {
  {
    Lock lock(&m_mutex);
    issue();
  }
  if (!gone) {
    m_event.Lock(milliseconds);
  } else {
    // The wait is cut into slices so that gone is asked again about every 50 ms even when no
    // status arrives.
    constexpr DWORD kSlice = 50;
    for (DWORD waited = 0; waited < milliseconds && !gone(); waited += kSlice) {
      m_event.Lock(std::min(kSlice, milliseconds - waited));
      if (!m_event.TimedOut()) break;
    }
  }
  Lock lock(&m_mutex);
  StatusList taken;
  // The list is not cleared before issuing, so statuses kept earlier are returned together with
  // the answers.
  taken.swap(m_list);
  return taken;
}

StatusList StatusWaiter::Copy() {
  Lock lock(&m_mutex);
  return m_list;
}

void StatusWaiter::Replace(const StatusList& list) {
  Lock lock(&m_mutex);
  m_list = list;
}

void StatusWaiter::Add(const StatusRecord& record, bool keep, bool wake, const std::function<void()>& report) {
  Lock lock(&m_mutex);
  if (keep) m_list.push_back(record);
  if (wake) m_event.Set();
  report();
}

}  // namespace publish
