// The hot paths the pools exist for: taking and returning pooled objects and carving small
// allocations out of a memory pool, against the general heap.

#include <benchmark/benchmark.h>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWPString.h"
#include "NWMP/StackMemPool.h"

using namespace NW;

namespace {

struct Packet : NWPooled<Packet, 1000> {
    char bytes[120];
};
struct HeapPacket {
    char bytes[120];
};

void FixedPoolTakeAndReturn(benchmark::State& state)
{
    for (auto _ : state) {
        auto* p = new Packet;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(FixedPoolTakeAndReturn)->ThreadRange(1, 8);

void HeapNewAndDelete(benchmark::State& state)
{
    for (auto _ : state) {
        auto* p = new HeapPacket;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(HeapNewAndDelete)->ThreadRange(1, 8);

// A pool per request: a few dozen small allocations, then the pool goes.
void MemPoolPerRequest(benchmark::State& state)
{
    for (auto _ : state) {
        StackMemPool pool;
        for (int i = 0; i < 32; ++i) benchmark::DoNotOptimize(pool.Alloc(24 + i));
    }
}
BENCHMARK(MemPoolPerRequest);

void PoolStringAppends(benchmark::State& state)
{
    for (auto _ : state) {
        NWPString s;
        for (int i = 0; i < 64; ++i) s.Append("0123456789abcdef", 16);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(PoolStringAppends);

}  // namespace
