#pragma once
// The console's numbered commands on their way to the command thread, served one at a time in the
// order they came. A posted command is not waited for, so an engine or timer thread never blocks on
// a command thread that is itself waiting for the engine or the timer; a called one waits for its
// answer. Once closed, posts are dropped and calls answered with E_UNEXPECTED at once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/com/HResult.h"

class CommandQueue {
 public:
  // False when the queue is closed and the command was dropped.
  bool Post(uint32_t code);
  // The command thread's answer (Answer), or E_UNEXPECTED when the queue is or gets closed first.
  LONG Call(uint32_t code);

  // Command thread: waits for the next command; false once the queue is closed. `needsAnswer`
  // tells whether the sender waits: then Answer must follow before the next Take.
  bool Take(uint32_t& code, bool& needsAnswer);
  void Answer(LONG value);
  // Drops what is still queued and answers waiting callers.
  void Close();

 private:
  struct Reply {
    LONG value = E_UNEXPECTED;
    bool done = false;
  };
  struct Entry {
    uint32_t code;
    Reply* reply;  // null for a posted command
  };

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<Entry> m_entries;
  Reply* m_taken = nullptr;  // the call being served
  bool m_closed = false;
};
