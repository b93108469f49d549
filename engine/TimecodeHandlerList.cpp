/*
 * One process-wide pointer to the current handler list, guarded by a mutex created on first use.
 */
#include "engine/TimecodeHandlerList.h"

#include <mutex>

namespace {

std::mutex& HandlersLock() {
  static std::mutex lock;
  return lock;
}

TimecodeHandlerList* g_handlers = nullptr;

}  // namespace

void PublishTimecodeHandlers(TimecodeHandlerList* handlers) {
  std::lock_guard guard(HandlersLock());
  g_handlers = handlers;
}

void WithdrawTimecodeHandlers(TimecodeHandlerList* handlers) {
  std::lock_guard guard(HandlersLock());
  if (g_handlers == handlers) g_handlers = nullptr;
}

void UseTimecodeHandlers(const std::function<void(TimecodeHandlerList*)>& use) {
  std::lock_guard guard(HandlersLock());
  // The mutex is not recursive: calling any function here from within the callback would deadlock.
  use(g_handlers);
}
