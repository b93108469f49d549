#include "AccountLogon.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

namespace QRZMaster {

namespace {

// Answers every password prompt with the stored password; other prompts get no answer.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data)
{
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i)
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF)
            answers[i].resp = strdup(static_cast<const char*>(data));
    *responses = answers;
    return PAM_SUCCESS;
}

// The keeper waits between attempts itself; PAM's own delay after a failure is left out.
void NoDelay(int, unsigned, void*) {}

} // namespace

int AccountLogon::Check(const std::string& user, const std::string& password)
{
    pam_conv conversation{Converse, const_cast<char*>(password.c_str())};
    pam_handle_t* handle = nullptr;
    int result = pam_start(kPamService, user.c_str(), &conversation, &handle);
    if (result != PAM_SUCCESS) return result;
    pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&NoDelay));
    result = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(handle, result);
    return result;
}

std::string AccountLogon::ErrorText(int code)
{
    const char* text = pam_strerror(nullptr, code);
    return text != nullptr ? text : "unknown PAM error";
}

} // namespace QRZMaster
