/*
 * Runs the routine in the one caller whose decrement reads 1; the others yield the processor until
 * the release store of done.
 */
#include "NWMP/NWCallOnce.h"

#include <sched.h>

namespace NW {

void nw_call_once(NWOnceState& state, void (*routine)())
{
    if (state.done.load(std::memory_order_acquire)) return;
    if (state.counter.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        routine();
        state.done.store(1, std::memory_order_release);
        return;
    }
    while (!state.done.load(std::memory_order_acquire)) sched_yield();
}

}  // namespace NW
