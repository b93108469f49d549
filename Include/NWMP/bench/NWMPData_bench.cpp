// The data layer's hot paths: filling and draining chunked buffers, typed stream writes,
// string-keyed lookups and parsing a configuration file.

#include <benchmark/benchmark.h>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWHashTable.h"
#include "NWMP/NWXmlDocument.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace NW;

namespace {

// Writes a message and sends it in block-sized pieces, as a socket would.
void BufferWriteThenReadPtr(benchmark::State& state)
{
    // Filled before the loop, so only the buffer calls are timed.
    std::vector<uint8_t> message(static_cast<size_t>(state.range(0)), 0x5A);
    NWBuffer buffer;
    for (auto _ : state) {
        buffer.Write(message.data(), static_cast<uint32_t>(message.size()));
        uint32_t n = 0;
        // A null pointer ends the draining. DoNotOptimize keeps each returned pointer in use, so
        // the compiler cannot discard it.
        while (uint8_t* p = buffer.ReadPtr(NWBuffer::kBlockSize, n))
            benchmark::DoNotOptimize(p);
        buffer.Reset(1);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BufferWriteThenReadPtr)->Arg(1536)->Arg(65536);

void StreamTypedWrites(benchmark::State& state)
{
    NWBuffer buffer;
    NWBufferWriter writer(&buffer, false);
    for (auto _ : state) {
        for (uint32_t i = 0; i < 256; ++i) {
            writer.WriteUInt32(i);
            // i stays at 255 or below, so the value fits in 24 bits.
            writer.WriteUInt24(i);
            writer.WriteDouble(i * 0.5);
        }
        buffer.Reset(1);
    }
    // An iteration makes 256 rounds of three writes and so counts as 768 items.
    state.SetItemsProcessed(state.iterations() * 256 * 3);
}
BENCHMARK(StreamTypedWrites);

void HashTableLookup(benchmark::State& state)
{
    NWHashTable table;
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i) {
        keys.push_back(std::string("live/stream").append(std::to_string(i)));
        table.Set(keys.back().c_str(), -1, &keys.back());
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(keys[i].c_str(), -1));
        // Steps through the 1000 keys in order and wraps from 999 to 0, so successive lookups use
        // different keys.
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(HashTableLookup);

void ParseConfigurationFile(benchmark::State& state)
{
    // Read whole before the loop, which keeps file access out of the timing; binary mode leaves
    // the bytes unaltered.
    std::ifstream in(NWMP_BENCH_CONFIG, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string config = text.str();
    for (auto _ : state) {
        // Pool and document are new in each iteration, so their set-up and teardown count in the
        // time. The document is declared second and is therefore destroyed before its pool.
        StackMemPool pool;
        NWXmlDocument doc(pool);
        benchmark::DoNotOptimize(doc.ParseText(config.data(), static_cast<int>(config.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(config.size()));
}
BENCHMARK(ParseConfigurationFile);

}  // namespace
