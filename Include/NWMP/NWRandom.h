#pragma once
// Random identifiers: client ids (8 characters) and server ids (64 characters).
#include <cstdint>

namespace NW {

// Fills the buffer with bytes from the kernel's random source; returns the length.
uint32_t nw_make_random_bytes(void* buffer, uint32_t length);
// Fills the buffer with characters of "0-9a-zA-Z", uniformly drawn; returns the length.
// The buffer is not terminated.
uint32_t nw_make_random_id(char* buffer, uint32_t length);

} // namespace NW
