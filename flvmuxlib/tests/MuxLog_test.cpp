// Each multiplexer logs under its own instance number. This program lives in a folder of its own,
// where it writes the "conf/config.xml" that turns the debug logs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MuxTestKit.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

namespace fs = std::filesystem;

TEST(MuxLog, EachFilterLogsUnderItsInstanceNumber) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string logs = MakeTestFolder("muxlog");
  fs::create_directories(program / "conf");
  std::ofstream(program / "conf" / "config.xml")
      << "<lumivex_config><logs><enable>true</enable><path>" << logs << "</path></logs></lumivex_config>\n";
  {
    ComPtr<IBaseFilter> first = CreateMux();
    ComPtr<IBaseFilter> second = CreateMux();
    EXPECT_EQ(static_cast<RyxFlvMux::Filter*>(second.get())->InstanceNumber(), 1);
    ASSERT_EQ(second->Pause(), S_OK);
    second->Stop();
  }
  fs::remove_all(program / "conf");
  bool first = false, second = false;
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(logs)) {
    const std::string path = entry.path().string();
    first |= path.find("/Muxer/Mux[0]/FlvMuxOut.txt") != std::string::npos;
    if (path.find("/Muxer/Mux[1]/FlvMuxOut.txt") != std::string::npos) {
      second = true;
      std::ifstream in(entry.path());
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  fs::remove_all(logs);
  EXPECT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(text.find("initialize_stream: start."), std::string::npos);
  EXPECT_NE(text.find("initialize_stream: end."), std::string::npos);
}

}  // namespace
}  // namespace lvtest
