#include "AdminAccess.h"

#include <openssl/crypto.h>

#include <cstring>

#include "NWMP/NWMutex.h"

namespace RTMP {

namespace {

NW::NWMutex& TokenLock()
{
    static NW::NWMutex lock;
    return lock;
}

std::string& Token()
{
    static std::string token;
    return token;
}

} // namespace

void SetAdminSvrToken(const std::string& token)
{
    NW::NWMutexLock lock(TokenLock());
    Token() = token;
}

bool AdminSvrAdmitted(const char* offeredToken, bool fromLoopback)
{
    NW::NWMutexLock lock(TokenLock());
    const std::string& token = Token();
    if (token.empty()) return fromLoopback;
    return offeredToken != nullptr && std::strlen(offeredToken) == token.size() &&
           CRYPTO_memcmp(offeredToken, token.data(), token.size()) == 0;
}

} // namespace RTMP
