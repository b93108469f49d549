/*
 * Holds one process-wide admin token behind one mutex, so it can be replaced while connections are
 * being checked. Once a token is set, coming from the loopback interface no longer admits a client
 * by itself; an empty token brings that rule back.
 */
#include "AdminAccess.h"

#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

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

bool IsLoopback(const NW::NWSockAddr& address)
{
    sockaddr_storage system{};
    uint32_t length = sizeof system;
    if (!NW::nw_sockaddr_to_system(&address, reinterpret_cast<sockaddr*>(&system), &length)) return false;
    if (system.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(system).sin_addr.s_addr) >> 24) == 127;
    if (system.ss_family == AF_INET6) {
        const in6_addr& address6 = reinterpret_cast<const sockaddr_in6&>(system).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&address6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&address6) && address6.s6_addr[12] == 127;
    }
    return false;
}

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
    // The lengths must agree first, because CRYPTO_memcmp reads token.size() bytes from both
    // sides.
    return offeredToken != nullptr && std::strlen(offeredToken) == token.size() &&
           CRYPTO_memcmp(offeredToken, token.data(), token.size()) == 0;
}

} // namespace RTMP
