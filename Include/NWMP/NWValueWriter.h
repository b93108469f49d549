#pragma once
// Writer of the AMF3 variable-length 29-bit integer (U29).
#include <cstdint>

namespace NW {

class NWOutputStream;

// Writes the low 29 bits of value in 1 to 4 bytes with one Write; returns what Write returned.
uint32_t nw_write_u29(NWOutputStream& out, uint32_t value);

struct NWValueWriter {
    static uint32_t WriteU29(NWOutputStream& out, uint32_t value) { return nw_write_u29(out, value); }
};

} // namespace NW
