#pragma once
// Who may reach the administration module "AdminSvr", which can change the connection limit and
// time-outs: a client offering the configured admin token, or, while no token is configured, a
// client on the loopback interface.
#include <string>

namespace RTMP {

void SetAdminSvrToken(const std::string& token);
bool AdminSvrAdmitted(const char* offeredToken, bool fromLoopback);

} // namespace RTMP
