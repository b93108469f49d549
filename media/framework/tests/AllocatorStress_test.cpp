// Producers take, fill, hand over and release samples on several threads while the owner keeps
// decommitting, changing the properties and committing again. Run under ASan and TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "AllocatorOwner.h"
#include "media/framework/Allocator.h"
#include "platform/com/ComPtr.h"

namespace RyxFlvSDK {
namespace {

using namespace std::chrono_literals;

// One run of the stress test. grow decides whether an empty pool adds a buffer or makes callers
// wait for a release.
struct StressCase {
  const char* name;
  bool grow;
};

class AllocatorStressTest : public ::testing::TestWithParam<StressCase> {};

TEST_P(AllocatorStressTest, ProducersAndARestartingOwnerLoseNothing) {
  AllocatorOwner owner;
  std::atomic<bool> corrupted{false};
  std::atomic<long> taken{0};
  {
    // The allocator sits in an inner scope so that it is gone before the owner's reference count
    // is checked at the end.
    Allocator allocator(&owner);
    ASSERT_EQ(allocator.SetGrowOnDemand(GetParam().grow ? TRUE : FALSE), S_OK);
    ALLOCATOR_PROPERTIES request{3, 256, 16, 1};
    ASSERT_EQ(allocator.SetProperties(&request, nullptr), S_OK);
    ASSERT_EQ(allocator.Commit(), S_OK);

    std::atomic<bool> stop{false};
    std::mutex handoverLock;
    std::deque<IMediaSample*> handover;  // each entry holds one reference

    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; ++id)
      threads.emplace_back([&, id] {
        unsigned round = 0;
        while (!stop) {
          ComPtr<IMediaSample> sample;
          // Each fifth call must not wait or grow, which mixes the immediate failure path with the
          // blocking one.
          const DWORD flags = (++round % 5 == 0) ? AM_GBF_NOWAIT : 0;
          // Failure is expected here: the pool may be empty or between Decommit and Commit, so the
          // producer just tries again.
          if (FAILED(allocator.GetBuffer(&sample.p(), nullptr, nullptr, flags))) {
            std::this_thread::yield();
            continue;
          }
          ++taken;
          BYTE* data = nullptr;
          sample->GetPointer(&data);
          const LONG size = sample->GetSize();
          std::memset(data, id, size);
          // Writes into the prefix. This needs a prefix of at least 1 in each configuration; the
          // first request uses 1 and later ones use 1 to 3.
          data[-1] = static_cast<BYTE>(id);
          REFERENCE_TIME start = round;
          sample->SetTime(&start, nullptr);
          std::this_thread::yield();
          // The ids differ per thread, so a foreign byte means that two producers held the same
          // buffer at once. A stride of 61 samples the buffer instead of reading all of it.
          for (LONG i = 0; i < size; i += 61)
            if (data[i] != id) corrupted = true;  // handed out twice
          // Odd rounds pass their reference to the releasing thread; even rounds release here when
          // the ComPtr leaves scope.
          if (round % 2) {
            std::lock_guard<std::mutex> guard(handoverLock);
            handover.push_back(sample.Detach());
          }
        }
      });
    threads.emplace_back([&] {  // releases handed-over samples on a thread of its own
      while (!stop) {
        IMediaSample* sample = nullptr;
        {
          std::lock_guard<std::mutex> guard(handoverLock);
          if (!handover.empty()) {
            sample = handover.front();
            handover.pop_front();
          }
        }
        if (sample)
          sample->Release();
        else
          std::this_thread::yield();
      }
    });

    const auto end = std::chrono::steady_clock::now() + 300ms;
    for (LONG round = 0; std::chrono::steady_clock::now() < end; ++round) {
      std::this_thread::sleep_for(2ms);
      EXPECT_EQ(allocator.Decommit(), S_OK);
      // Each field cycles with its own period, so the combinations vary. Round 7 gives 1 + 3 = 4
      // buffers of 64 + 64 = 128 bytes, alignment 1 << 2 = 4 and prefix 1 + 1 = 2.
      ALLOCATOR_PROPERTIES next{1 + round % 4, 64 + 64 * (round % 3), 1 << (round % 5), 1 + round % 3};
      EXPECT_EQ(allocator.SetProperties(&next, nullptr), S_OK);
      EXPECT_EQ(allocator.Commit(), S_OK);
    }

    // Must be set before the Decommit, so that a producer whose GetBuffer then fails sees it and
    // leaves its loop.
    stop = true;
    allocator.Decommit();  // wakes producers that wait for a buffer
    for (std::thread& thread : threads) thread.join();
    // The threads are joined, so no lock is needed. These leftovers still own references and must
    // go back while the allocator exists.
    for (IMediaSample* sample : handover) sample->Release();
  }
  EXPECT_FALSE(corrupted);
  EXPECT_GT(taken, 0);
  EXPECT_EQ(owner.references, 0) << "every sample came back";
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocatorStressTest,
                         ::testing::Values(StressCase{"Growing", true}, StressCase{"Waiting", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace RyxFlvSDK
