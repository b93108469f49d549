/*
 * Asks logind for the seat's active user; the session name is freed unused, and positive results
 * become 0.
 */
#include "ConsoleSession.h"

#include <systemd/sd-login.h>

#include <cstdlib>

namespace QRZMaster {

int ConsoleSession::ActiveUser(uid_t& uid)
{
    char* session = nullptr;
    int result = sd_seat_get_active(kSeat, &session, &uid);
    std::free(session);
    return result < 0 ? result : 0;
}

} // namespace QRZMaster
