/*
 * Converts IPv4 and IPv6 addresses between the library's own structure, the system's sockaddr and
 * text, and compares them. Ports stay in network byte order inside the structure and are swapped
 * only where a number goes in or out. Printing an address goes through NWIPAddr, which drops the
 * port, then through the ntop functions. The text parsers and formatters are written out here
 * instead of calling the system's, so their accepted forms are fixed by this code.
 */
#include "NWMP/NWSockAddr.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "NWMP/NWCharBuffer.h"
#include "NWMP/NWLogFunctions.h"

namespace NW {

void nw_sockaddr_init_any_ipv4(NWSockAddr* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->family = NW_AF_INET;
    addr->length = 16;
}

void nw_sockaddr_init_any_ipv6(NWSockAddr* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->family = NW_AF_INET6;
    addr->length = 28;
}

// Any other family leaves the structure as it was, not even zeroed.
void nw_sockaddr_init_any(NWSockAddr* addr, int family)
{
    if (family == NW_AF_INET)
        nw_sockaddr_init_any_ipv4(addr);
    else if (family == NW_AF_INET6)
        nw_sockaddr_init_any_ipv6(addr);
}

// The initialiser zeroes the whole structure, so it has to run before address and port are stored.
// Port 80 is stored as the bytes 00 50.
void nw_sockaddr_init_ipv4(NWSockAddr* addr, const uint8_t address[4], uint16_t port)
{
    nw_sockaddr_init_any_ipv4(addr);
    std::memcpy(addr->u.v4, address, 4);
    addr->port = htons(port);
}

void nw_sockaddr_init_ipv6(NWSockAddr* addr, const uint8_t address[16], uint16_t port)
{
    nw_sockaddr_init_any_ipv6(addr);
    std::memcpy(addr->u.v6.addr, address, 16);
    addr->port = htons(port);
}

int nw_sockaddr_getfamily(const NWSockAddr* addr) { return addr->family; }

uint16_t nw_sockaddr_getport(const NWSockAddr* addr)
{
    if (addr->family == NW_AF_INET || addr->family == NW_AF_INET6) return ntohs(addr->port);
    nw_log_fatal(__FILE__, __LINE__, "NW::nw_sockaddr_getport", "unknown address family: %d", addr->family);
    return 0;
}

int nw_sockaddr_is_multicast(const NWSockAddr* addr)
{
    if (addr->family == NW_AF_INET) return addr->u.v4[0] >= 224 && addr->u.v4[0] <= 239;
    if (addr->family == NW_AF_INET6) return addr->u.v6.addr[0] == 0xFF;
    return 0;
}

// For IPv4 and IPv6 the port and flow information are ignored, but the IPv6 scope counts, since a
// link-local address means different hosts on different links. Other families compare raw bytes,
// at most the structure's size.
int nw_sockaddr_equal(const NWSockAddr* a, const NWSockAddr* b)
{
    if (a->length != b->length || a->family != b->family) return 0;
    if (a->family == NW_AF_INET) return std::memcmp(a->u.v4, b->u.v4, 4) == 0;
    if (a->family == NW_AF_INET6)
        return std::memcmp(a->u.v6.addr, b->u.v6.addr, 16) == 0 && a->u.v6.scopeId == b->u.v6.scopeId;
    size_t length = a->length < sizeof *a ? a->length : sizeof *a;
    return std::memcmp(a, b, length) == 0;
}

int nw_sockaddr_equal_endpoint(const NWSockAddr* a, const NWSockAddr* b)
{
    return nw_sockaddr_equal(a, b) && a->port == b->port;
}

int nw_sockaddr_to_host_port(const NWSockAddr* addr, NWCharBuffer* out)
{
    if (addr->family != NW_AF_INET && addr->family != NW_AF_INET6) return 25;
    char port[8];
    std::snprintf(port, sizeof port, "%u", unsigned(ntohs(addr->port)));
    NWIPAddr ip;
    nw_ipaddr_from_sockaddr(&ip, addr);
    if (nw_ipaddr_to_string(&ip, out) != 0) return 25;
    if (!out->AppendChar(':') || !out->Append(port, uint32_t(std::strlen(port))) || !out->AppendChar('\0'))
        return 25;
    return 0;
}

void nw_sockaddr_to_string(const NWSockAddr* addr, char* buffer, size_t size)
{
    if (size == 0) return;
    NWCharBuffer text(1024);
    if (nw_sockaddr_to_host_port(addr, &text) != 0) {
        std::snprintf(buffer, size, "<unknown address, family %u>", unsigned(addr->family));
        return;
    }
    size_t length = text.GetCount() > 0 ? text.GetCount() - 1 : 0;
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text.GetData(), length);
    buffer[length] = '\0';
}

// The caller's storage must hold a sockaddr_in6 for IPv6 addresses, as no size is checked here.
// The port is copied without swapping, because both sides keep network order. For other families
// false is returned and nothing is written.
bool nw_sockaddr_to_system(const NWSockAddr* addr, sockaddr* out, uint32_t* length)
{
    if (addr->family == NW_AF_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = addr->port;
        std::memcpy(&in.sin_addr, addr->u.v4, 4);
        // Built in a local structure and copied as bytes, so the caller's storage needs no
        // particular alignment.
        std::memcpy(out, &in, sizeof in);
        *length = sizeof in;
        return true;
    }
    if (addr->family == NW_AF_INET6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = addr->port;
        in6.sin6_flowinfo = addr->u.v6.flowInfo;
        std::memcpy(&in6.sin6_addr, addr->u.v6.addr, 16);
        in6.sin6_scope_id = addr->u.v6.scopeId;
        std::memcpy(out, &in6, sizeof in6);
        *length = sizeof in6;
        return true;
    }
    return false;
}

bool nw_sockaddr_from_system(NWSockAddr* addr, const sockaddr* in, uint32_t length)
{
    // The length check refuses a truncated address before it is copied; on false the target is
    // unchanged. The IPv6 flow information is not taken over and stays zero.
    if (in->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4;
        std::memcpy(&v4, in, sizeof v4);
        nw_sockaddr_init_any_ipv4(addr);
        std::memcpy(addr->u.v4, &v4.sin_addr, 4);
        addr->port = v4.sin_port;
        return true;
    }
    if (in->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6;
        std::memcpy(&v6, in, sizeof v6);
        nw_sockaddr_init_any_ipv6(addr);
        std::memcpy(addr->u.v6.addr, &v6.sin6_addr, 16);
        addr->u.v6.scopeId = v6.sin6_scope_id;
        addr->port = v6.sin6_port;
        return true;
    }
    return false;
}

void nw_ipaddr_from_sockaddr(NWIPAddr* ipaddr, const NWSockAddr* addr)
{
    // Zeroing first leaves the twelve bytes behind an IPv4 address defined. An unknown family is
    // kept with an all-zero address, and nw_ipaddr_to_string refuses it later.
    std::memset(ipaddr, 0, sizeof *ipaddr);
    ipaddr->family = addr->family;
    if (addr->family == NW_AF_INET) {
        std::memcpy(ipaddr->addr, addr->u.v4, 4);
    } else if (addr->family == NW_AF_INET6) {
        std::memcpy(ipaddr->addr, addr->u.v6.addr, 16);
        ipaddr->scopeId = addr->u.v6.scopeId;
    }
}

int nw_ipaddr_is_multicast(const NWIPAddr* ipaddr)
{
    if (ipaddr->family == NW_AF_INET) return ipaddr->addr[0] >= 224 && ipaddr->addr[0] <= 239;
    if (ipaddr->family == NW_AF_INET6) return ipaddr->addr[0] == 0xFF;
    return 0;
}

// Appends without a terminating zero, which lets nw_sockaddr_to_host_port continue with the colon
// and port.
int nw_ipaddr_to_string(const NWIPAddr* ipaddr, NWCharBuffer* out)
{
    // 46 bytes hold the longest address with its terminator; 12 more cover the scope suffix of a
    // percent sign, up to ten digits and a terminator.
    char text[46 + 12];
    if (ipaddr->family == NW_AF_INET) {
        if (nw_inet_ntop4(ipaddr->addr, text, 46) == nullptr) return 25;
    } else if (ipaddr->family == NW_AF_INET6) {
        if (nw_inet_ntop6(ipaddr->addr, text, 46) == nullptr) return 25;
        if (ipaddr->scopeId != 0) {
            size_t used = std::strlen(text);
            std::snprintf(text + used, sizeof text - used, "%%%u", ipaddr->scopeId);
        }
    } else {
        return 25;
    }
    return out->Append(text, uint32_t(std::strlen(text))) ? 0 : 25;
}

// Returns 1 for a valid text, 0 for a malformed one and -1 with errno set for an unknown family.
int nw_inet_pton(int family, const char* text, void* out)
{
    if (family == NW_AF_INET) return nw_inet_pton4(text, static_cast<uint8_t*>(out));
    if (family == NW_AF_INET6) return nw_inet_pton6(text, static_cast<uint8_t*>(out));
    errno = NW_EAFNOSUPPORT_ERRNO;
    return -1;
}

// Accepts exactly four decimal parts of 0 to 255, up to the terminating zero. The result is built
// in a local array, so a refused text leaves the output untouched.
int nw_inet_pton4(const char* text, uint8_t out[4])
{
    uint8_t parts[4];
    int count = 0;
    int value = -1;  // -1: no digit of the current part yet
    bool leadingZero = false;
    for (const char* p = text;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            // A lone "0" is a valid part, but any digit after it is refused, so "010" cannot be
            // taken for an octal number.
            if (leadingZero) return 0;
            if (value < 0) {
                value = c - '0';
                leadingZero = value == 0;
            } else {
                value = value * 10 + (c - '0');
                // Tested after each digit, so the value cannot overflow however long the part is.
                if (value > 255) return 0;
            }
        } else if (c == '.' || c == '\0') {
            // Refuses an empty part, as in "1..2" or a trailing dot, and a fifth part before it
            // would be written past the array.
            if (value < 0 || count == 4) return 0;
            parts[count++] = uint8_t(value);
            value = -1;
            leadingZero = false;
            if (c == '\0') break;
        } else {
            return 0;
        }
    }
    if (count != 4) return 0;
    std::memcpy(out, parts, 4);
    return 1;
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Stores groups from the left and remembers where a double colon stood; at the end the bytes after
// that place move to the right and the hole is zeroed. The output is written only when the whole
// text is valid.
int nw_inet_pton6(const char* text, uint8_t out[16])
{
    uint8_t bytes[16] = {};
    size_t used = 0;     // bytes filled
    long gap = -1;       // where the double colon stands
    const char* p = text;
    // A leading colon must be a double one. Skipping the first lets the loop meet the second with
    // no digits before it, which records the gap at position 0.
    if (*p == ':') {
        if (p[1] != ':') return 0;
        ++p;
    }
    const char* groupStart = p;
    unsigned value = 0;
    int digits = 0;
    for (;; ++p) {
        char c = *p;
        int hex = HexValue(c);
        if (hex >= 0) {
            if (++digits > 4) return 0;
            value = (value << 4) | unsigned(hex);
            continue;
        }
        if (c == ':') {
            groupStart = p + 1;
            // A colon without digits before it is the second of a double colon. Only one may
            // appear, because with two the number of zeros in each would be unknown.
            if (digits == 0) {
                if (gap >= 0) return 0;
                gap = long(used);
                continue;
            }
            // A single colon may not end the text, so "1:" is refused, while "1::" passes because
            // its last colon takes the branch above.
            if (p[1] == '\0' || used + 2 > 16) return 0;
            bytes[used++] = uint8_t(value >> 8);
            bytes[used++] = uint8_t(value);
            value = 0;
            digits = 0;
            continue;
        }
        if (c == '.' && used + 4 <= 16) {
            // The digits before the dot were read as hexadecimal, so the part is parsed again from
            // its start. The IPv4 parser runs to the end of the text, so a dotted part can only
            // come last.
            if (nw_inet_pton4(groupStart, bytes + used) <= 0) return 0;
            used += 4;
            // Drops the misread digits, or they would be stored once more as a group below.
            digits = 0;
            break;
        }
        if (c != '\0') return 0;
        break;
    }
    if (digits > 0) {
        if (used + 2 > 16) return 0;
        bytes[used++] = uint8_t(value >> 8);
        bytes[used++] = uint8_t(value);
    }
    if (gap >= 0) {
        // A double colon must stand for at least one group, so a full address with one is refused.
        if (used == 16) return 0;
        // For "1::2" the gap is at 2 and 4 bytes are used: the 2 tail bytes move to 14 and 15, and
        // bytes 2 to 13 become zero. The areas can overlap, hence memmove.
        size_t tail = used - size_t(gap);
        std::memmove(bytes + 16 - tail, bytes + gap, tail);
        std::memset(bytes + gap, 0, 16 - used);
        used = 16;
    }
    if (used != 16) return 0;
    std::memcpy(out, bytes, 16);
    return 1;
}

const char* nw_inet_ntop4(const uint8_t address[4], char* buffer, size_t size)
{
    char text[16];
    int length = std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    // The length excludes the terminator, so a length equal to the size does not fit either.
    if (size_t(length) >= size) {
        errno = NW_ENOSPC_ERRNO;
        return nullptr;
    }
    std::memcpy(buffer, text, size_t(length) + 1);
    return buffer;
}

// Writes lower-case groups without leading zeros and shortens the longest run of zero groups to a
// double colon. The text is built locally and copied only if it fits with its terminator.
const char* nw_inet_ntop6(const uint8_t address[16], char* buffer, size_t size)
{
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = unsigned(address[2 * i]) << 8 | address[2 * i + 1];
    int bestStart = -1, bestLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int start = i;
        while (i < 8 && groups[i] == 0) ++i;
        // Strictly longer, so the first of equal runs wins: 2001:db8:0:0:1:0:0:1 becomes
        // 2001:db8::1:0:0:1.
        if (i - start > bestLength) {
            bestStart = start;
            bestLength = i - start;
        }
    }
    // A single zero group is written as 0, not shortened.
    if (bestLength < 2) bestStart = -1;
    char text[64];
    char* p = text;
    for (int i = 0; i < 8; ++i) {
        // The group before the run has already written its colon, so one more makes the pair; a
        // run at the very start needs both.
        if (i == bestStart) {
            *p++ = ':';
            if (i == 0) *p++ = ':';
            // Lands on the last group of the run, and the loop's increment steps past it.
            i += bestLength - 1;
            continue;
        }
        // The last four bytes are written in dotted form after six leading zero groups, or after
        // five followed by ffff, as in ::ffff:192.0.2.1. The run before has then brought the loop
        // to group 6.
        bool dotted = bestStart == 0 && i == 6 &&
                      (bestLength == 6 || (bestLength == 7 && groups[7] != 1) ||
                       (bestLength == 5 && groups[5] == 0xFFFF));
        if (dotted) {
            p += std::snprintf(p, 16, "%u.%u.%u.%u", address[12], address[13], address[14], address[15]);
            break;
        }
        p += std::snprintf(p, 6, "%x", groups[i]);
        if (i < 7) *p++ = ':';
    }
    *p = '\0';
    size_t length = size_t(p - text);
    if (length >= size) {
        errno = NW_ENOSPC_ERRNO;
        return nullptr;
    }
    std::memcpy(buffer, text, length + 1);
    return buffer;
}

}  // namespace NW
