#pragma once
// Who may reach the administration module "AdminSvr", which can change the connection limit and
// time-outs: a client offering the configured admin token, or, while no token is configured, a
// client on the loopback interface.
#include <string>

#include "NWMP/NWSockAddr.h"

namespace RTMP {

// 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool IsLoopback(const NW::NWSockAddr& address);

void SetAdminSvrToken(const std::string& token);
bool AdminSvrAdmitted(const char* offeredToken, bool fromLoopback);

} // namespace RTMP
