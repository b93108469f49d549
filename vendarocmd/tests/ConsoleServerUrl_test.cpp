// The server addresses at the start of a session: the same cases as the window's Connect button,
// so that both callers of the address test agree.
#include "media/framework/tests/ServerUrlCases.h"
#include "vendarocmd/tests/SessionFixture.h"

namespace {

TEST(ConsoleServerUrlTest, TheStartTakesAndRefusesTheAddressesTheWindowDoes) {
  for (const urltest::ServerUrlCase& c : urltest::kServerUrlCases) {
    if (*c.primary == u'\0') continue;  // refused before, for want of a primary ("Invalid Orbanth settings.")
    sessiontest::ConsoleSession run;
    run.command->Settings().primaryUrl = c.primary;
    run.command->Settings().backupUrl = c.backup;
    const HRESULT result = run.command->StartCommandThread();
    const std::string output = run.Output();
    EXPECT_EQ(SUCCEEDED(result), c.refusal == nullptr) << c.what << "\n" << output;
    if (c.refusal != nullptr) {
      EXPECT_NE(output.find(std::string("Error: ") + c.refusal + " : "), std::string::npos) << c.what << "\n" << output;
    }
  }
}

}  // namespace
