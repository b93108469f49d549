#pragma once
// The address record of the server side and the conversions between addresses and their text.
// Families keep their Windows numbers (2 IPv4, 23 IPv6); the socket layer turns the record into
// a system address only at the system call.

#include <cstddef>
#include <cstdint>

struct sockaddr;

namespace NW {

class NWCharBuffer;

constexpr uint16_t NW_AF_INET = 2;
constexpr uint16_t NW_AF_INET6 = 23;
// Standard library error numbers the text conversions set.
constexpr int NW_EAFNOSUPPORT_ERRNO = 10047;
constexpr int NW_ENOSPC_ERRNO = 28;

struct NWSockAddr {
    uint16_t family;
    uint16_t port;  // network order
    union {
        uint8_t v4[4];
        struct {
            uint32_t flowInfo;
            uint8_t addr[16];
            uint32_t scopeId;
        } v6;
        uint8_t area[24];
    } u;
    uint32_t length;  // 16 for IPv4, 28 for IPv6
};

struct NWIPAddr {
    uint32_t family;
    uint8_t addr[16];  // IPv4 uses the first 4
    uint32_t scopeId;
};

void nw_sockaddr_init_any_ipv4(NWSockAddr* addr);
void nw_sockaddr_init_any_ipv6(NWSockAddr* addr);
// Other families leave the record untouched.
void nw_sockaddr_init_any(NWSockAddr* addr, int family);
// The port in host order.
void nw_sockaddr_init_ipv4(NWSockAddr* addr, const uint8_t address[4], uint16_t port);
void nw_sockaddr_init_ipv6(NWSockAddr* addr, const uint8_t address[16], uint16_t port);
int nw_sockaddr_getfamily(const NWSockAddr* addr);
int nw_sockaddr_is_multicast(const NWSockAddr* addr);
// Host equality: family, length, address (and IPv6 scope); ports are not compared, so two
// connections from one host compare equal.
int nw_sockaddr_equal(const NWSockAddr* a, const NWSockAddr* b);
// Endpoint equality: host equality and the same port.
int nw_sockaddr_equal_endpoint(const NWSockAddr* a, const NWSockAddr* b);
// "host:port" and a terminating zero, which the buffer counts; 0, or 25 for other families.
int nw_sockaddr_to_host_port(const NWSockAddr* addr, NWCharBuffer* out);
// The host-and-port text, cut to size - 1 characters and always terminated.
void nw_sockaddr_to_string(const NWSockAddr* addr, char* buffer, size_t size);

// The system's form of the record (a sockaddr_in or sockaddr_in6) and back; false for another family.
bool nw_sockaddr_to_system(const NWSockAddr* addr, struct sockaddr* out, uint32_t* length);
bool nw_sockaddr_from_system(NWSockAddr* addr, const struct sockaddr* in, uint32_t length);

void nw_ipaddr_from_sockaddr(NWIPAddr* ipaddr, const NWSockAddr* addr);
int nw_ipaddr_is_multicast(const NWIPAddr* ipaddr);
// 0, or 25 for other families or a failed conversion.
int nw_ipaddr_to_string(const NWIPAddr* ipaddr, NWCharBuffer* out);

// 1 parsed, 0 not an address, -1 for another family (errno 10047).
int nw_inet_pton(int family, const char* text, void* out);
int nw_inet_pton4(const char* text, uint8_t out[4]);
int nw_inet_pton6(const char* text, uint8_t out[16]);
// The buffer, or null with errno 28 when the text does not fit.
const char* nw_inet_ntop4(const uint8_t address[4], char* buffer, size_t size);
const char* nw_inet_ntop6(const uint8_t address[16], char* buffer, size_t size);

// The port in host order; another family logs a fatal line and gives 0.
uint16_t nw_sockaddr_getport(const NWSockAddr* addr);

}  // namespace NW
