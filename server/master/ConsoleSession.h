#pragma once
// The user of the active session on the machine's first seat ("seat0"), from logind.
#include <sys/types.h>

namespace QRZMaster {

class ConsoleSession {
public:
    static constexpr const char* kSeat = "seat0";

    // 0 with the user's id; a negative errno when no session is active there (or logind does
    // not run).
    static int ActiveUser(uid_t& uid);
};

} // namespace QRZMaster
