#pragma once
// The OS-launch starter: run once at system start, it deletes the stale instance registry, waits
// for the system to settle and starts every registered console-encoder session, one after the
// other, with " /error" and the registered key when the session's profile no longer gives that key.

struct LauncherTimings {
  unsigned settleMs = 60000;  // before the first start
  unsigned betweenMs = 1000;  // after each start
};

// Writes its messages to standard output; always 0.
int LauncherMain(const LauncherTimings& timings);
