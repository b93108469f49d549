/*
 * Checks a worker thread that serves one request at a time: CallWorker posts a code and returns
 * the value the body passes to Reply. Two small workers stand for the two ways a body can look for
 * requests, polling between units of work and waiting with a time limit. The tests follow a worker
 * from Create through its requests to the stop reply, then to Close or a second Create.
 */
#include "media/framework/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/com/Apartment.h"

namespace {

// A worker in the system's pattern: before kStart every code is answered E_UNEXPECTED; after it,
// a working loop polls between units of work; kEcho answers with its data, kStop ends the body.
class EchoWorker final : public ryxcommon::OS::Thread {
 public:
  static constexpr DWORD kStart = 1, kStop = 2, kEcho = 3, kApartment = 4, kPoll = 5;

  // Close has to run here, while the ThreadProc override and the atomics it uses still exist; in
  // the base destructor they would be gone. The body returns only on kStop after kStart, so the
  // tests send both before the worker is destroyed.
  ~EchoWorker() override { Close(); }

  std::atomic<int> pollsWithoutRequest{0};
  // Written before the reply to kPoll, so the caller can read it as soon as its call returns.
  std::atomic<bool> sawRequestOnPoll{false};

 protected:
  DWORD ThreadProc() override {
    while (GetRequest() != kStart) Reply(E_UNEXPECTED);
    Reply(S_OK);
    for (;;) {
      DWORD code = 0;
      if (!CheckRequest(&code)) {
        ++pollsWithoutRequest;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      switch (code) {
        case kEcho:
          // The data pointer is never followed; it carries the number itself, put there by Data().
          Reply(static_cast<LONG>(reinterpret_cast<std::intptr_t>(GetRequestData())));
          break;
        case kApartment:
          Reply(CoIsThreadInitialized() ? S_OK : E_FAIL);
          break;
        case kPoll: {
          // A second poll sees the same request: polling does not consume it.
          DWORD again = 0;
          sawRequestOnPoll = CheckRequest(&again) && again == kPoll;
          Reply(S_OK);
          break;
        }
        case kStop:
          // The reply comes before the return, so the caller may go on while the thread is still
          // ending.
          Reply(S_OK);
          return 5;
        default:
          Reply(E_UNEXPECTED);
      }
    }
  }
};

void* Data(std::intptr_t value) { return reinterpret_cast<void*>(value); }

bool EndsSoon(ryxcommon::OS::Thread& thread) {
  // Waits through at most 10000 sleeps of a millisecond, so a body that never ends fails the test
  // instead of hanging it.
  for (int i = 0; i < 10000 && thread.ThreadExists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !thread.ThreadExists();
}

TEST(Thread, CallWithoutAThreadFailsAtOnceAndPostsNothing) {
  EchoWorker worker;
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStart), E_UNEXPECTED);
  EXPECT_EQ(worker.CallWorkerWithData(EchoWorker::kEcho, Data(9)), E_UNEXPECTED);
  EXPECT_FALSE(worker.ThreadExists());
  // Nothing was left pending: a fresh worker starts with the first real request.
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStart), S_OK);
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStop), S_OK);
}

TEST(Thread, WorkerAnswersInItsPatternAndRunsInAnApartment) {
  EchoWorker worker;
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.CallWorker(EchoWorker::kEcho), E_UNEXPECTED) << "not started yet";
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStart), S_OK);
  EXPECT_EQ(worker.CallWorkerWithData(EchoWorker::kEcho, Data(1234)), 1234);
  EXPECT_EQ(worker.CallWorker(EchoWorker::kApartment), S_OK);
  EXPECT_EQ(worker.CallWorker(99), E_UNEXPECTED);
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStop), S_OK);
}

TEST(Thread, CreateTwiceFailsUntilTheBodyHasReturned) {
  EchoWorker worker;
  ASSERT_TRUE(worker.Create());
  // A refused Create leaves the running thread in place, and it goes on answering.
  EXPECT_FALSE(worker.Create());
  EXPECT_TRUE(worker.ThreadExists());
  worker.CallWorker(EchoWorker::kStart);
  worker.CallWorker(EchoWorker::kStop);
  // The stop reply does not mean that the body has returned, and until it has, Create would fail.
  ASSERT_TRUE(EndsSoon(worker));
  EXPECT_TRUE(worker.Create()) << "a fresh thread on the same object";
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStart), S_OK);
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStop), S_OK);
}

TEST(Thread, ConcurrentCallersGetTheRepliesToTheirOwnRequests) {
  EchoWorker worker;
  ASSERT_TRUE(worker.Create());
  ASSERT_EQ(worker.CallWorker(EchoWorker::kStart), S_OK);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> callers;
  for (int caller = 1; caller <= 2; ++caller)
    callers.emplace_back([&, caller] {
      for (int i = 0; i < 300; ++i) {
        // The callers use separate ranges, 100000 to 100299 and 200000 to 200299, so a reply
        // handed to the wrong caller cannot match by chance.
        const std::intptr_t value = caller * 100000 + i;
        if (worker.CallWorkerWithData(EchoWorker::kEcho, Data(value)) != value) ++mismatches;
      }
    });
  for (auto& c : callers) c.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(worker.CallWorker(EchoWorker::kStop), S_OK);
}

TEST(Thread, CheckRequestIsFalseWithoutARequestAndDoesNotConsumeOne) {
  EchoWorker worker;
  ASSERT_TRUE(worker.Create());
  worker.CallWorker(EchoWorker::kStart);
  // Waits until the loop has polled without a request at least three times, so the false result is
  // seen before kPoll is sent.
  for (int i = 0; i < 10000 && worker.pollsWithoutRequest < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(worker.pollsWithoutRequest, 3);
  EXPECT_EQ(worker.CallWorker(EchoWorker::kPoll), S_OK);
  EXPECT_TRUE(worker.sawRequestOnPoll);
  worker.CallWorker(EchoWorker::kStop);
}

// A worker that sleeps between requests with a time limit, as the engine's monitoring loop does:
// each expiry without a request is counted; a request wakes it and is served.
class WaitingWorker final : public ryxcommon::OS::Thread {
 public:
  static constexpr DWORD kEcho = 3, kStop = 2;
  ~WaitingWorker() override { Close(); }
  std::atomic<int> expiries{0};

 protected:
  DWORD ThreadProc() override {
    for (;;) {
      DWORD code = 0;
      if (!WaitForRequest(5, &code)) {
        ++expiries;
        continue;
      }
      // Every request is answered, kStop included, before the loop ends; otherwise the stopping
      // caller would be left waiting.
      Reply(code == kEcho ? static_cast<LONG>(reinterpret_cast<std::intptr_t>(GetRequestData())) : S_OK);
      if (code == kStop) return 0;
    }
  }
};

TEST(Thread, WaitForRequestEndsAtItsTimeOrWithTheRequest) {
  WaitingWorker worker;
  ASSERT_TRUE(worker.Create());
  for (int i = 0; i < 10000 && worker.expiries < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(worker.expiries, 2);
  for (std::intptr_t value : {7, 11, 13}) EXPECT_EQ(worker.CallWorkerWithData(WaitingWorker::kEcho, Data(value)), value);
  EXPECT_EQ(worker.CallWorker(WaitingWorker::kStop), S_OK);
}

TEST(Thread, CloseRightAfterTheStopReplyJoinsTheWorker) {
  EchoWorker worker;
  ASSERT_TRUE(worker.Create());
  worker.CallWorker(EchoWorker::kStart);
  worker.CallWorker(EchoWorker::kStop);
  // Called without EndsSoon first: Close itself covers the time between the stop reply and the end
  // of the body, so Create succeeds straight after it.
  worker.Close();
  EXPECT_FALSE(worker.ThreadExists());
  EXPECT_TRUE(worker.Create());
  worker.CallWorker(EchoWorker::kStart);
  worker.CallWorker(EchoWorker::kStop);
}

}  // namespace
