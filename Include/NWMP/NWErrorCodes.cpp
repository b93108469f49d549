/*
 * Translates between three sets of error numbers and finds texts for them. An errno first becomes
 * a Windows or Winsock number, and that number becomes an NW code; nw_map_errno chains the two
 * steps, so ECONNREFUSED goes to 10061 and then to NW_ECONNREFUSED. The texts are looked up by
 * system number, in the local Winsock table, the C library or the system message formatter.
 * nw_format_os_error wraps that lookup for callers that only want a filled buffer.
 */
#include "NWMP/NWErrorCodes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NWMP/NWMutex.h"
#include "NWMP/NWWin32Error.h"

namespace NW {

// Expects a system code, not a raw errno: Linux's ECONNREFUSED, 111, has no case here and would
// give NW_EFAIL. Code 0 has none either, so it also gives NW_EFAIL and not NW_OK; call this only
// after a failure.
int nw_map_os_error(uint32_t code, const char*, int)
{
    switch (code) {
    case 1: case 13: case 10013: return NW_EPERM;
    case 2: return NW_ENOENT;
    case 5: return NW_EACCES;
    case 9: case 20: case 22: case 38: case 10009: case 10022: case 10062: case 10063: return NW_EBADHANDLE;
    case 12: return NW_ENOMEM;
    case 17: return NW_EEXIST;
    case 23: case 24: case 10024: return NW_EMFILE;
    case 64: case 1222: case 1231: case 10050: case 10051: return NW_ENETUNREACH;
    case 121: return NW_ETIMEDOUT;
    case 995: case 1235: case 1236: case 10052: case 10053: case 10054: case 10101: return NW_ECONNRESET;
    case 1223: return NW_ECANCELLED;
    case 1225: case 10061: return NW_ECONNREFUSED;
    case 1229: case 10057: return NW_ENOTCONN;
    case 1232: case 1234: case 10064: case 10065: return NW_EHOSTUNREACH;
    case 10049: return NW_EADDRNOTAVAIL;
    case 10055: return NW_ENOBUFS;
    default: return NW_EFAIL;
    }
}

uint32_t nw_os_error_from_errno(int err)
{
    switch (err) {
    // Numbers that Windows' C library gives the same meaning.
    case EPERM: case ENOENT: case EBADF: case ENOMEM: case EACCES: case EEXIST: case ENOTDIR:
    case EINVAL: case ENFILE: case EMFILE:
        return uint32_t(err);
    case EINTR: return 10004;
    // nw_map_os_error has no case for this number, so once mapped to an NW code, "would block" can
    // no longer be told from a general failure.
    case EAGAIN: return NW_WSAEWOULDBLOCK;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return NW_WSAEAFNOSUPPORT;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return NW_WSAENETRESET;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return NW_WSAECONNRESET;  // a send to a peer that has gone
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    // 121 is the number that nw_map_os_error turns into NW_ETIMEDOUT; Winsock's 10060 has no case
    // there and would end as NW_EFAIL.
    case ETIMEDOUT: return NW_ERROR_SEM_TIMEOUT;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    // This becomes 995, which nw_map_os_error reports as NW_ECONNRESET; NW_ECANCELLED comes from
    // 1223 alone.
    case ECANCELED: return NW_ERROR_OPERATION_ABORTED;
    // The flag keeps an errno from being taken for a Windows number with another meaning. Linux's
    // EIO is 5, which unflagged would map to NW_EACCES; flagged, it maps to NW_EFAIL.
    default: return NW_ERRNO_CODE_FLAG | uint32_t(err);
    }
}

int nw_map_errno(int err, const char* file, int line)
{
    return nw_map_os_error(nw_os_error_from_errno(err), file, line);
}

namespace {

struct WinsockText {
    uint32_t code;
    const char* text;
};

constexpr WinsockText kWinsockTexts[] = {
    {10004, "Interrupted system call"}, {10009, "Bad file number"}, {10013, "Permission denied"},
    {10014, "Bad address"}, {10022, "Invalid argument"}, {10024, "Too many open sockets"},
    {10035, "Operation would block"}, {10036, "Operation now in progress"},
    {10037, "Operation already in progress"}, {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"}, {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"}, {10042, "Bad protocol option"},
    {10043, "Protocol not supported"}, {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"}, {10046, "Protocol family not supported"},
    {10047, "Address family not supported"}, {10048, "Address already in use"},
    {10049, "Can't assign requested address"}, {10050, "Network is down"}, {10051, "Network is unreachable"},
    {10052, "Net connection reset"}, {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"}, {10055, "No buffer space available"},
    {10056, "Socket is already connected"}, {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"}, {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"}, {10061, "Connection refused"}, {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"}, {10064, "Host is down"}, {10065, "No route to host"},
    {10066, "Directory not empty"}, {10067, "Too many processes"}, {10068, "Too many users"},
    {10069, "Disc quota exceeded"}, {10070, "Stale NFS file handle"}, {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"}, {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"}, {10101, "Graceful shutdown in progress"},
};

// The highest number the C library has a text for.
constexpr uint32_t kHighestErrno = 133;

}  // namespace

const char* nw_os_error_text(uint32_t code, int* allocated)
{
    *allocated = 0;
    // A number in this range without a table entry, such as 11001, falls through to the system
    // message lookup below.
    if (code >= 10000 && code <= 11015) {
        for (const WinsockText& entry : kWinsockTexts)
            if (entry.code == code) return entry.text;
    }
    // Small codes are read as C library numbers. The text is static and must not be freed, and it
    // is null for a number the library does not know.
    if (code <= kHighestErrno) return strerrordesc_np(int(code));
    // Only the codes the foundation itself knows have a system text here.
    NWString text = nw_format_system_message(code);
    // The formatter's fallback text counts as no text, so the caller gets null with *allocated
    // still 0 and can word its own message.
    if (std::strncmp(text.c_str(), "Unknown error", 13) == 0) return nullptr;
    *allocated = 1;
    // The copy is needed because the string's buffer dies with the local NWString. If strdup
    // fails, the result is null with *allocated set, which free() accepts.
    return strdup(text.c_str());
}

void nw_format_os_error(uint32_t code, char* buffer, size_t size)
{
    static NWMutex lock;
    NWMutexLock hold(lock);
    int allocated = 0;
    const char* text = nw_os_error_text(code, &allocated);
    if (text != nullptr)
        std::snprintf(buffer, size, "%s", text);
    else
        std::snprintf(buffer, size, "Unknown error: %u", code);
    // Freed only after snprintf has copied the text into the caller's buffer.
    if (allocated) std::free(const_cast<char*>(text));
}

}  // namespace NW
