#include "NWMP/NWRandom.h"

#include "NWMP/NWRuntimeCheck.h"

#include <algorithm>
#include <cerrno>
#include <sys/random.h>

namespace NW {

namespace {
const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kAlphabetSize = sizeof(kAlphabet) - 1;
// Bytes at or above this would favour the first characters; they are drawn again.
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabetSize;
} // namespace

uint32_t nw_make_random_bytes(void* buffer, uint32_t length)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        ssize_t got = getrandom(out + done, length - done, 0);
        if (got < 0) {
            // Identifiers must not fall back to guessable values.
            RUNTIME_CHECK(errno == EINTR || errno == EAGAIN);
            continue;
        }
        done += static_cast<uint32_t>(got);
    }
    return length;
}

uint32_t nw_make_random_id(char* buffer, uint32_t length)
{
    // Drawn in parts as large as the identifier needs (a few drawn again), so that a long one
    // costs few system calls.
    uint8_t pool[512];
    const uint32_t part = std::min<uint32_t>(sizeof(pool), length + length / 4 + 16);
    uint32_t used = part;
    for (uint32_t i = 0; i < length;) {
        if (used == part) {
            nw_make_random_bytes(pool, part);
            used = 0;
        }
        uint8_t b = pool[used++];
        if (b < kUnbiasedLimit)
            buffer[i++] = kAlphabet[b % kAlphabetSize];
    }
    return length;
}

} // namespace NW
