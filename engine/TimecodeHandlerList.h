#pragma once
// The multiplexers' timecode handlers of the engine constructed last, which receives device
// timecode. An engine publishes its list on construction and withdraws it on destruction; the
// list is read and replaced under one lock, so a reader never sees a destroyed engine's list.
#include <functional>
#include <list>

#include "flvmuxlib/tPacket.h"

using TimecodeHandlerList = std::list<RyxFlvMux::TimecodeHandler*>;  // not owned

void PublishTimecodeHandlers(TimecodeHandlerList* handlers);
// Clears the published list only when it is this one (a later engine may have taken over).
void WithdrawTimecodeHandlers(TimecodeHandlerList* handlers);
// Runs `use` with the published list (null when none) under the lock.
void UseTimecodeHandlers(const std::function<void(TimecodeHandlerList*)>& use);
