/*
 * Checks the queue between threads that send commands and the one that serves them. Post leaves a
 * command and goes on, while Call waits until the serving side passes a result to Answer. Close
 * ends the serving loop, refuses later commands and releases waiting callers with E_UNEXPECTED.
 */
#include "vendarocmd/CommandQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Serves commands until the queue closes, answering each call with its code times ten; closes
// the queue after code 99.
std::vector<uint32_t> Serve(CommandQueue& queue) {
  std::vector<uint32_t> served;
  uint32_t code = 0;
  bool needsAnswer = false;
  while (queue.Take(code, needsAnswer)) {
    served.push_back(code);
    // Answered before the close below, so the caller of 99 gets 990 and not the close's result.
    if (needsAnswer) queue.Answer(LONG(code) * 10);
    if (code == 99) queue.Close();
  }
  return served;
}

TEST(CommandQueueTest, CommandsAreServedInTheirOrderAndCallsGetTheirAnswers) {
  CommandQueue queue;
  EXPECT_TRUE(queue.Post(4));
  EXPECT_TRUE(queue.Post(10));
  std::vector<uint32_t> served;
  std::thread server([&] { served = Serve(queue); });
  // Returns only after 4 and 10 were served, since they were queued first.
  EXPECT_EQ(queue.Call(1), 10);
  EXPECT_TRUE(queue.Post(11));
  EXPECT_EQ(queue.Call(2), 20);
  EXPECT_EQ(queue.Call(99), 990);
  // The join makes it safe to read the list the thread filled in.
  server.join();
  EXPECT_EQ(served, (std::vector<uint32_t>{4, 10, 1, 11, 2, 99}));
}

TEST(CommandQueueTest, AfterTheCloseCommandsAreDroppedAndCallsComeBackAtOnce) {
  CommandQueue queue;
  queue.Post(4);
  queue.Close();
  EXPECT_FALSE(queue.Post(10));
  EXPECT_EQ(queue.Call(14), E_UNEXPECTED);
  uint32_t code = 0;
  bool needsAnswer = false;
  EXPECT_FALSE(queue.Take(code, needsAnswer));
}

TEST(CommandQueueTest, AWaitingCallerIsAnsweredByTheClose) {
  CommandQueue queue;
  LONG answer = 0;
  std::thread caller([&] { answer = queue.Call(1); });
  // The call is queued but never served.
  uint32_t code = 0;
  bool needsAnswer = false;
  // Take waits for the caller's command, so the close is certain to meet a call already taken but
  // unanswered.
  ASSERT_TRUE(queue.Take(code, needsAnswer));
  EXPECT_TRUE(needsAnswer);
  queue.Close();
  caller.join();
  EXPECT_EQ(answer, E_UNEXPECTED);
}

}  // namespace
