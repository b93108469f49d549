// Both IRD handshake roles against a peer whose blocks are genuine ones with the input XORed in:
// the first byte picks the role, the rest disturbs what that role receives (for the server role,
// C0 C1 and then C2).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NWMP/NWBuffer.h"

#include "FuzzQuiet.h"
#include "IRDHandshake.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Unread(NW::NWBuffer& buffer)
{
    Bytes bytes(buffer.GetReadable());
    buffer.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// The buffer holds the bytes with the input folded in from offset on.
void Refill(NW::NWBuffer& buffer, Bytes bytes, const uint8_t* data, size_t size, size_t& offset)
{
    for (size_t i = 0; i < bytes.size() && offset < size; ++i, ++offset)
        bytes[i] ^= data[offset];
    buffer.Reset(1);
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A client whose C1 and the genuine server answer to it are made once: each input then costs
// only the steps of the role it disturbs.
struct Peers {
    IRD::Handshake client;
    Bytes c0c1;
    Bytes s0s1s2;

    Peers()
    {
        NW::NWBuffer buffer;
        client.MakeC0C1(buffer);
        c0c1 = Unread(buffer);
        IRD::Handshake server;
        size_t none = 0;
        Refill(buffer, c0c1, nullptr, 0, none);
        server.ParseC0(buffer);
        server.MakeS0S1S2(buffer);
        s0s1s2 = Unread(buffer);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    static Peers peers;
    if (size < 1)
        return 0;
    size_t offset = 1;
    NW::NWBuffer buffer;
    if (data[0] & 1) {
        IRD::Handshake server;
        Refill(buffer, peers.c0c1, data, size, offset);
        if (server.ParseC0(buffer) != 0 || server.MakeS0S1S2(buffer) != 0)
            return 0;
        // The client answers this server's own S1; the input then disturbs the C2.
        if (peers.client.ParseS0(buffer) != 0 || peers.client.MakeC2FromS1S2(buffer) != 0)
            return 0;
        Refill(buffer, Unread(buffer), data, size, offset);
        server.VerifyC2(buffer);
        return 0;
    }
    Refill(buffer, peers.s0s1s2, data, size, offset);
    if (peers.client.ParseS0(buffer) == 0)
        peers.client.MakeC2FromS1S2(buffer);
    return 0;
}
