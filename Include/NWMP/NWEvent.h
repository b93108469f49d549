#pragma once
// An event posted to an event-driven object.

#include <cstdint>

namespace NW {

struct NWEvent;
// Called once the event has been handled; typically frees the message.
using NWEventCallback = void (*)(NWEvent* event);

struct NWEvent {
    uint32_t type = 0;  // each class of event-driven object defines its own set
    void* message = nullptr;
    uint32_t value = 0;
    uint8_t userData[32] = {};
    uint8_t poolFlag = 0;  // the message came from the receiving object's Alloc
    NWEventCallback callback = nullptr;
};

// Runs the event's callback when it has one, at most once per event: the callback is cleared
// before the call, so the drain does not run it again. Returns true.
bool nw_event_invoke(NWEvent* event);

}  // namespace NW
