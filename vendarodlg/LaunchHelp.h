#pragma once
// The help launcher: opens the help client on a thread of its own, so a slow client never holds
// the window. The thread touches no widget: its failure message goes to the UI thread as a posted
// call and the thread ends without waiting for the box, so the next launch, which waits for the
// previous thread, never waits on that box.
#include <QObject>
#include <functional>

#include "media/framework/Thread.h"

class CLaunchHelp : public ryxcommon::OS::Thread {
 public:
  // showFailure runs on owner's thread when the help could not be opened. The owner outlives the
  // launcher, whose destructor waits for the thread.
  CLaunchHelp(QObject* owner, std::function<void()> showFailure);
  ~CLaunchHelp() override;

  DWORD ShowHelp();

 protected:
  DWORD ThreadProc() override { return ShowHelp(); }

 private:
  QObject* m_owner;
  std::function<void()> m_showFailure;
};
