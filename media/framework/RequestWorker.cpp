/*
 * Runs a thread that takes turns between requests and units of work, answering each request it
 * receives through Reply.
 */
#include "media/framework/RequestWorker.h"

namespace ryxcommon::OS {

LONG RequestWorker::Start() {
  Create();
  return CallWorker(kStartRequest);
}

void RequestWorker::Finish() {
  CallWorker(kStopRequest);
  Close();
}

DWORD RequestWorker::ThreadProc() {
  while (GetRequest() != kStartRequest) Reply(E_UNEXPECTED);
  Reply(S_OK);
  for (;;) {
    DWORD code = 0;
    // Requests are looked for before each unit, so a stop waits for at most one ServeOne and one
    // Idle.
    while (!CheckRequest(&code))
      if (!ServeOne()) Idle();
    if (code == kStopRequest) {
      // The reply releases the caller in Finish, which then joins the thread.
      Reply(S_OK);
      return 0;
    }
    Reply(E_UNEXPECTED);
  }
}

}  // namespace ryxcommon::OS
