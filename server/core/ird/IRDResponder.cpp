/*
 * Default answers that ignore every event and return 0, so a subclass overrides only the calls it
 * needs.
 */
#include "IRDResponder.h"

namespace IRD {

int IRDResponder::OnStatus(uint32_t, uint32_t, uint32_t) { return 0; }

int IRDResponder::OnConnectResult(int) { return 0; }

void IRDResponder::OnConnected(IRDConnBase*) {}

void IRDResponder::OnCommand(IRDMCmd&, IRDConnBase*) {}

void IRDResponder::OnClosed(IRDConnBase*) {}

} // namespace IRD
