#pragma once
// The function resolver the program hands the H.264 library: the runtime's allocation functions
// and printers that discard their text.

namespace ryxds {

// "malloc", "free", "err_printf", "inf_printf", "wrn_printf", "prg_printf"; null for any other name.
void* KestavcResolver(const char* name);

}  // namespace ryxds
