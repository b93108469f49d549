/*
 * Tests the allocator's two promises: memory arrives zero-filled, and a request that cannot be met
 * logs a message and throws an NWException. The failure test swaps in its own log handler, so that
 * it can compare the logged text as well as the exception, and then puts the previous handler
 * back.
 */
#include "NWMP/Win32Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NWMP/NWException.h"
#include "NWMP/NWLogFunctions.h"

// A request the heap cannot serve must come back as a failure, also under the sanitizers.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

using namespace NW;

TEST(Win32Allocator, ReturnsZeroFilledMemory)
{
    for (size_t size : {size_t{1}, size_t{24}, size_t{4096}, size_t{100000}}) {
        auto* block = static_cast<unsigned char*>(Win32Allocator::Allocate(size));
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << size << " at " << i;
        Win32Allocator::Free(block);
    }
    Win32Allocator::Free(nullptr);
}

namespace {
std::string g_logged;
void Capture(int, const char*, int, const char* function, const char* format, va_list)
{
    // Keeps the format string unexpanded and overwrites the earlier text, so the test sees the
    // last message only.
    g_logged = std::string(function) + ": " + format;
}
}  // namespace

TEST(Win32Allocator, ExhaustionThrowsAtOnceInsteadOfRetrying)
{
    NWLogHandler previous = nw_log_set_handler(Capture);
    try {
        // Half the address range is more than any heap can supply.
        Win32Allocator::Allocate(SIZE_MAX / 2);
        FAIL() << "no exception";
    } catch (const NWException& e) {
        EXPECT_STREQ(e.GetLocation(), "Win32Allocator::Allocate()");
        EXPECT_STREQ(e.GetMessage(), "Failed to allocate memory block!");
    }
    nw_log_set_handler(previous);
    EXPECT_EQ(g_logged, "NW::Win32Allocator::Allocate: Failed to allocate memory block!");
}
