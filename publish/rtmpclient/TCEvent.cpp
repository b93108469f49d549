/*
 * Wraps a Win32 event that starts unset; a set with no waiter stays pending until one wait
 * consumes it.
 */
#include "publish/rtmpclient/TCEvent.h"

#include "platform/win32/Synch.h"

namespace rtmpclient {

TCEvent::TCEvent() : m_event(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

TCEvent::~TCEvent() {
  if (m_event) CloseHandle(m_event);
}

void TCEvent::set() { SetEvent(m_event); }

bool TCEvent::wait(uint32_t milliseconds) { return WaitForSingleObject(m_event, milliseconds) == WAIT_OBJECT_0; }

}  // namespace rtmpclient
