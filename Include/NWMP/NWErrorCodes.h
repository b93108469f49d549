#pragma once
// The NW codes: every outcome of a foundation call as a small integer, 0 meaning success, and the
// one table that turns system error numbers into them.

#include <cstddef>
#include <cstdint>

namespace NW {

enum NWCode : int {
    NW_OK = 0,
    NW_ENOMEM = 1,
    NW_ETIMEDOUT = 2,
    NW_ENOTHREAD = 3,
    NW_EADDRNOTAVAIL = 4,
    NW_EADDRINUSE = 5,
    NW_EPERM = 6,
    NW_ENETUNREACH = 8,
    NW_EHOSTUNREACH = 9,
    NW_ECONNREFUSED = 12,  // also: the socket or file is already closed
    NW_ECLOSED = 12,
    NW_ENOBUFS = 13,
    NW_EOF = 14,           // the peer closed the connection, or the end of a file
    NW_EBINDINVAL = 15,
    NW_ECANCELLED = 20,
    NW_ENOTBOUND = 21,
    NW_ECLOSING = 22,
    NW_ENOTPOSSIBLE = 25,
    NW_EACCES = 26,
    NW_EBADARG = 27,
    NW_EBADHANDLE = 30,
    NW_EFAIL = 34,
    NW_ENOENT = 38,
    NW_EEXIST = 39,
    NW_ENOTCONN = 40,
    NW_EBADADDR = 43,
    NW_EFAMILY = 47,
    NW_ENOSUPPORT = 48,
    NW_EMFILE = 50,
    NW_QUEUED = 53,
    NW_ECONNRESET = 54,
};

// Windows and Winsock numbers the foundation reports or meets.
constexpr uint32_t NW_ERROR_HANDLE_EOF = 38;
constexpr uint32_t NW_ERROR_SEM_TIMEOUT = 121;
constexpr uint32_t NW_ERROR_OPERATION_ABORTED = 995;
constexpr uint32_t NW_ERROR_IO_PENDING = 997;
constexpr uint32_t NW_WSAEWOULDBLOCK = 10035;
constexpr uint32_t NW_WSAEAFNOSUPPORT = 10047;
constexpr uint32_t NW_WSAENETRESET = 10052;
constexpr uint32_t NW_WSAECONNRESET = 10054;
constexpr uint32_t NW_ERROR_PORT_UNREACHABLE = 1234;
constexpr uint32_t NW_ERROR_NETWORK_UNREACHABLE = 1231;
constexpr uint32_t NW_ERROR_HOST_UNREACHABLE = 1232;

// System code (Windows, Winsock or C library number) to NW code; every unknown value gives 34.
// The file and line name the call site and do not change the result.
int nw_map_os_error(uint32_t code, const char* file, int line);
// The system code an errno stands for: the Winsock number of a socket error, the C library
// number where Windows' C library shares it, else an application code (bit 29) with the errno.
uint32_t nw_os_error_from_errno(int err);
// nw_map_os_error of an errno.
int nw_map_errno(int err, const char* file, int line);

// The text of a system code, or null. With *allocated set the caller frees the text with free().
const char* nw_os_error_text(uint32_t code, int* allocated);
// The text, or "Unknown error: %u", cut to the buffer; serialised by one process-wide lock.
void nw_format_os_error(uint32_t code, char* buffer, size_t size);

}  // namespace NW
