/*
 * Checks events, a mutex and a critical section through their shared Lock interface, where a wait
 * that runs out is reported by TimedOut and not by Lock itself.
 */
#include "media/framework/SyncObject.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace ryxcommon::OS;

TEST(SyncObject, EventTimeOutSetsTimedOutAndASuccessfulLockClearsIt) {
  Event event(false);
  event.Lock(20);
  EXPECT_TRUE(event.TimedOut());
  event.Set();
  event.Lock(20);
  EXPECT_FALSE(event.TimedOut());
  EXPECT_FALSE(event.Check()) << "the auto-reset event was taken by the last Lock";
  event.Set();
  EXPECT_TRUE(event.Check());
}

TEST(SyncObject, ManualEventStaysSetUntilReset) {
  Event event(true);
  event.Set();
  EXPECT_TRUE(event.Check());
  EXPECT_TRUE(event.Check());
  event.Reset();
  EXPECT_FALSE(event.Check());
}

// Whether another thread can take the object within a short time.
bool OtherThreadGets(SyncObject& object) {
  // The owner of a reentrant object can always take it again, so exclusion has to be tried from a
  // second thread.
  bool got = false;
  std::thread([&] {
    object.Lock(20);
    got = !object.TimedOut();
    if (got) object.Unlock();
  }).join();
  return got;
}

TEST(SyncObject, MutexIsReentrantAndReportsTimeOuts) {
  Mutex mutex;
  {
    Lock outer(&mutex);
    Lock inner(&mutex);
    EXPECT_FALSE(OtherThreadGets(mutex));
    // The flag belongs to the object, not to a thread: the other thread's failed wait is visible
    // here.
    EXPECT_TRUE(mutex.TimedOut());
  }
  EXPECT_TRUE(OtherThreadGets(mutex));
}

TEST(SyncObject, CriticalSectionIsReentrantAndNeverTimesOut) {
  CriticalSection section;
  Lock outer(&section);
  Lock inner(&section);
  EXPECT_FALSE(section.TimedOut());
}

}  // namespace
