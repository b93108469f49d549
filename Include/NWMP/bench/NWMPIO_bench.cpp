// Throughput and connection rate of the echo server built of NWRuntime, NWAcceptor and NWSocket,
// with blocking loopback clients. Run: build/Include/NWMP/bench/NWMPIO_bench

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "../tests/EchoServer.h"

namespace NW::test {
namespace {

EchoServer& Server()
{
    static EchoServer* server = [] {
        auto* s = new EchoServer(false);
        while (s->GetAcceptor()->GetListenResult() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return s;
    }();
    return *server;
}

// Bytes echoed per second through a number of connections at once, each sending 4 MiB
// pieces while a second thread reads the echo back.
void BM_EchoThroughput(benchmark::State& state)
{
    const int clients = int(state.range(0));
    constexpr size_t kPiece = 4 << 20;
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) fds.push_back(ConnectLoopback(false, Server().GetPort()));
    std::vector<uint8_t> out(kPiece, 0x37);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int fd : fds) {
            threads.emplace_back([fd, &out] {
                std::thread reader([fd] {
                    std::vector<uint8_t> in(kPiece);
                    ReceiveAll(fd, in.data(), kPiece);
                });
                SendAll(fd, out.data(), kPiece);
                reader.join();
            });
        }
        for (auto& t : threads) t.join();
    }
    for (int fd : fds) close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * clients * int64_t(kPiece));
}
BENCHMARK(BM_EchoThroughput)->Arg(1)->Arg(16)->UseRealTime();

// Connections accepted, echoed once and closed per second.
void BM_ConnectionsPerSecond(benchmark::State& state)
{
    uint8_t byte = 1;
    for (auto _ : state) {
        int fd = ConnectLoopback(false, Server().GetPort());
        SendAll(fd, &byte, 1);
        ReceiveAll(fd, &byte, 1);
        close(fd);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ConnectionsPerSecond)->UseRealTime();

}  // namespace
}  // namespace NW::test
