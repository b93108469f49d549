#pragma once
// The logon of a named account: its password checked through PAM (service "qrzmaster", which
// falls back to the system's "other" rules unless the installation gives it rules of its own).
#include <string>

namespace QRZMaster {

class AccountLogon {
public:
    static constexpr const char* kPamService = "qrzmaster";

    // PAM_SUCCESS (0) when the password is the account's and the account may be used now, else
    // the PAM error code.
    static int Check(const std::string& user, const std::string& password);
    // The text of a PAM error code.
    static std::string ErrorText(int code);
};

} // namespace QRZMaster
