/*
 * Runs the help client on the launcher's thread and, when that fails, posts the callback to the
 * owner's thread.
 */
#include "vendarodlg/LaunchHelp.h"

#include "platform/ui/UiThread.h"
#include "vendarodlg/HelpClient.h"

CLaunchHelp::CLaunchHelp(QObject* owner, std::function<void()> showFailure)
    : m_owner(owner), m_showFailure(std::move(showFailure)) {}

CLaunchHelp::~CLaunchHelp() { Close(); }

DWORD CLaunchHelp::ShowHelp() {
  if (!OpenHelpClient()) PostCall(m_owner, m_showFailure);
  return 0;
}
