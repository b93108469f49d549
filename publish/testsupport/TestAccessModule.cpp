// An access-module plug-in for the tests. Its behaviour follows the user information text:
// "refuse" refuses in phase 0; "silent" never signals; otherwise the text lists URLs separated
// by spaces: phase 0 moves to the first, each phase 1 to the next with "?auth=ok" appended (the
// challenge answered), and phase 2 accepts, unless the first word is "late": then phase 2
// refuses.
#include <sstream>
#include <string>
#include <vector>

#include "publish/connection/LvqeAccess.h"

namespace {

class TestAdaptor final : public ILvqeAccessAdaptor {
 public:
  explicit TestAdaptor(ILvqeAccessContainer* container) : m_container(container) {}
  void PluginSlot0() override {}
  void PluginSlot1() override {}
  void PluginSlot2() override {}

  void Authenticate(ILvqeConnection* connection) override {
    const std::string info = connection->GetUserInfo();
    if (info == "silent") return;
    if (info == "refuse") {
      connection->SetResult(0, "user refused by the test module");
    } else {
      std::vector<std::string> urls;
      std::istringstream words(info);
      for (std::string url; words >> url;) urls.push_back(url);
      const bool late = !urls.empty() && urls.front() == "late";
      if (late) urls.erase(urls.begin());
      const int32_t phase = connection->GetPhase();
      if (phase == 0) m_next = 0;
      if (phase != 2 && m_next < urls.size())
        connection->SetUrl((urls[m_next++] + (phase == 1 ? "?auth=ok" : "")).c_str());
      if (phase == 2 && late)
        connection->SetResult(0, "refused after the connect");
      else
        connection->SetResult(1, "");
    }
    m_container->SignalDone();
  }

 private:
  ILvqeAccessContainer* m_container;
  size_t m_next = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void LvqeCreateAccessAdaptor(ILvqeAccessContainer* container,
                                                                              ILvqeAccessAdaptor** adaptor) {
  *adaptor = new TestAdaptor(container);
}
