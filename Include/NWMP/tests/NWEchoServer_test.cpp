// The echo server built of NWRuntime, NWAcceptor and NWSocket against real loopback clients.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "EchoServer.h"
#include "TaskTestSupport.h"

namespace NW::test {
namespace {

// The parameter picks the address family: true for IPv6, false for IPv4.
class EchoServerTest : public ::testing::TestWithParam<bool> {};

// Every client writes its own pattern in pieces of varying size and reads the echo back.
TEST_P(EchoServerTest, TwoHundredConcurrentClientsGetEveryByteBackInOrder)
{
    const bool ipv6 = GetParam();
    EchoServer server(ipv6);
    ASSERT_EQ(server.GetStartResult(), 0);
    // A zero start result is not enough to connect: the listen result is polled until it turns 0
    // as well.
    ASSERT_TRUE(WaitFor([&] { return server.GetAcceptor()->GetListenResult() == 0; }));

    constexpr int kClients = 200;
    constexpr size_t kBytes = 96 * 1024;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            int fd = ConnectLoopback(ipv6, server.GetPort());
            // A client that cannot connect just leaves; the missing count in good then fails the
            // test.
            if (fd < 0) return;
            std::vector<uint8_t> out(kBytes), in(kBytes);
            for (size_t i = 0; i < kBytes; ++i) out[i] = PatternByte(uint32_t(c), i);
            // Reading runs beside sending because the echo comes back while data still goes out.
            // If nobody read, the socket buffers could fill in both directions and stall both
            // ends.
            std::thread reader([&] { ReceiveAll(fd, in.data(), kBytes); });
            size_t sent = 0;
            // Client 0 sends 1, 4, 13, 40 and so on. The remainder keeps a piece at 20000 bytes at
            // most, and the added 1 keeps it from becoming zero, which would loop forever.
            for (size_t piece = 1 + size_t(c) % 7; sent < kBytes; piece = piece * 3 % 20000 + 1) {
                size_t n = std::min(piece, kBytes - sent);
                if (!SendAll(fd, out.data() + sent, n)) break;
                sent += n;
            }
            // The join must come before the comparison, since the reader thread fills the input
            // until then.
            reader.join();
            close(fd);
            if (sent == kBytes && in == out) ++good;
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(good.load(), kClients);
    // The server notices the closed sockets on its own time, so the count is polled.
    EXPECT_TRUE(WaitFor([&] { return server.LiveConnections() == 0; }));
}

// 50 MiB through one connection: sends that span far more than 8 chunks must go whole.
TEST_P(EchoServerTest, FiftyMebibytesThroughOneConnectionArriveWhole)
{
    const bool ipv6 = GetParam();
    EchoServer server(ipv6);
    ASSERT_EQ(server.GetStartResult(), 0);
    ASSERT_TRUE(WaitFor([&] { return server.GetAcceptor()->GetListenResult() == 0; }));
    int fd = ConnectLoopback(ipv6, server.GetPort());
    ASSERT_GE(fd, 0);

    constexpr uint64_t kTotal = 50ull << 20;
    constexpr size_t kPiece = 1 << 20;
    std::atomic<bool> inOrder{true};
    std::atomic<uint64_t> received{0};
    std::thread reader([&] {
        std::vector<uint8_t> in(kPiece);
        uint64_t position = 0;
        while (position < kTotal) {
            ssize_t n = recv(fd, in.data(), in.size(), 0);
            if (n <= 0) break;
            // A receive may return any part of the stream, so each byte is checked by its absolute
            // position and not by its place in the piece.
            for (ssize_t i = 0; i < n; ++i)
                if (in[size_t(i)] != PatternByte(7, position + uint64_t(i))) inOrder = false;
            position += uint64_t(n);
        }
        // Stored even when the loop ended early, so a lost connection shows up as a short total.
        received = position;
    });
    std::vector<uint8_t> out(kPiece);
    // Fifty pieces of 1 MiB, with the pattern running on across them, so that a lost or repeated
    // stretch can show.
    for (uint64_t sent = 0; sent < kTotal; sent += kPiece) {
        for (size_t i = 0; i < kPiece; ++i) out[i] = PatternByte(7, sent + i);
        ASSERT_TRUE(SendAll(fd, out.data(), kPiece));
    }
    reader.join();
    close(fd);
    EXPECT_EQ(received.load(), kTotal);
    EXPECT_TRUE(inOrder.load());
}

INSTANTIATE_TEST_SUITE_P(Families, EchoServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "IPv6" : "IPv4"; });

}  // namespace
}  // namespace NW::test
