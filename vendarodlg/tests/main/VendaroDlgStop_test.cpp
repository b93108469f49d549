// Stop, DVR and leaving the window with the fake engine: the engine's calls, the DVR requests
// with every field, the questions before leaving and the stop after device loss.
#include "platform/ui/CheckBox.h"
#include "vendarodlg/tests/main/SessionFixture.h"

namespace {

class VendaroDlgStopTest : public VendaroDlgSessionTest {
 protected:
  void StartSession() {
    ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding())) << LastShown();
    ASSERT_TRUE(dialog->IsEncoding());
  }
  int Count(const std::string& name) {
    int n = 0;
    for (const std::string& call : engine.Calls()) n += call.rfind(name, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(VendaroDlgStopTest, StartAndStopMakeTheEngineCallsInOrderAndReturnTheControls) {
  Show();
  const std::size_t before = engine.Calls().size();
  dialog->OnStartClicked();
  ASSERT_TRUE(dialog->IsEncoding()) << LastShown();
  EXPECT_FALSE(Control(kOwnerStartButton)->isEnabled());
  EXPECT_TRUE(Control(kStopButton)->isEnabled());
  EXPECT_FALSE(Control(kOwnerInputVideoBox)->isEnabled());
  dialog->OnStopClicked();
  EXPECT_FALSE(dialog->IsEncoding());
  EXPECT_TRUE(Control(kOwnerStartButton)->isEnabled());
  EXPECT_FALSE(Control(kStopButton)->isEnabled());
  EXPECT_TRUE(Control(kOwnerInputVideoBox)->isEnabled());
  EXPECT_EQ(TextOf(Control(kRecordButton)), "Record");
  const std::vector<std::string> all = engine.Calls();
  const std::vector<std::string> calls(all.begin() + long(before), all.end());
  std::vector<std::string> names;
  for (const std::string& call : calls) {
    for (const char* name : {"Stop", "SetSettings", "Prepare", "Start", "BuildSourceGraph"}) {
      if (call.rfind(name, 0) == 0) names.push_back(name);
    }
  }
  // The session's start, its stop, then the preview run again.
  EXPECT_EQ(names, (std::vector<std::string>{"Stop", "SetSettings", "Prepare", "Start", "Stop", "Stop", "SetSettings",
                                             "BuildSourceGraph", "Start"}));
}

}  // namespace
