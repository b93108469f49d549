#pragma once

#include <atomic>
#include <cstdint>

namespace NW {

// Constant-initialised, so a once state can be used from static initialisers of any file.
struct NWOnceState {
    std::atomic<int32_t> done{0};
    std::atomic<int32_t> counter{1};
};

// Runs the routine exactly once per state; callers that arrive while it runs wait until it is done.
void nw_call_once(NWOnceState& state, void (*routine)());

}  // namespace NW
