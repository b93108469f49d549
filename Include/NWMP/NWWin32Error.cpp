/*
 * Turns errno values into Windows error codes and such codes into message text. Codes with a fixed
 * sentence are answered first; the rest are formatted, by way of the errno they carry if they are
 * flagged.
 */
#include "NWMP/NWWin32Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace NW {

// Several errno values share a code, so the mapping cannot be reversed: EAGAIN later reads as a
// lack of memory.
uint32_t nw_win32_error_from_errno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case EPERM:
    case EACCES: return ERROR_ACCESS_DENIED;
    case EBADF:
    case ESRCH: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ETIMEDOUT: return WAIT_TIMEOUT;
    // EOVERFLOW is what sem_post reports when the count would pass its maximum.
    case EOVERFLOW: return ERROR_TOO_MANY_POSTS;
    case EFAULT: return ERROR_NOACCESS;
    case EDEADLK: return ERROR_POSSIBLE_DEADLOCK;
    // An errno of 2 becomes 0x20000002, from which nw_format_system_message recovers the 2.
    default: return NW_ERRNO_CODE_FLAG | static_cast<uint32_t>(err);
    }
}

NWString nw_format_system_message(uint32_t code)
{
    switch (code) {
    case ERROR_SUCCESS: return NWString("The operation completed successfully.");
    case ERROR_ACCESS_DENIED: return NWString("Access is denied.");
    case ERROR_INVALID_HANDLE: return NWString("The handle is invalid.");
    case ERROR_NOT_ENOUGH_MEMORY:
        return NWString("Not enough memory resources are available to process this command.");
    case ERROR_INVALID_PARAMETER: return NWString("The parameter is incorrect.");
    case WAIT_TIMEOUT: return NWString("The wait operation timed out.");
    case ERROR_TOO_MANY_POSTS: return NWString("Too many posts were made to a semaphore.");
    case ERROR_NOACCESS: return NWString("Invalid access to memory location.");
    case ERROR_POSSIBLE_DEADLOCK: return NWString("A potential deadlock condition has been detected.");
    default: break;
    }
    char text[512];
    if (code & NW_ERRNO_CODE_FLAG) {
        int err = static_cast<int>(code & ~NW_ERRNO_CODE_FLAG);
        // strerrordesc_np gives null for a number it does not know, which must not reach %s.
        std::snprintf(text, sizeof text, "%s.", strerrordesc_np(err) ? strerrordesc_np(err) : "Unknown error");
    } else {
        std::snprintf(text, sizeof text, "Unknown error 0x%08X.", code);
    }
    return NWString(text);
}

}  // namespace NW
