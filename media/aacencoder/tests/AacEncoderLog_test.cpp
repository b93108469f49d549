// Refused HE-AAC settings leave a line in the filter's debug log. This program lives in a folder of
// its own, where it writes the "conf/config.xml" that turns the debug logs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/aacencoder/AacEncoderFilter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

namespace fs = std::filesystem;

TEST(AacEncoderLog, HeAacRefusalIsLogged) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string logs = MakeTestFolder("aacencoderlog");
  fs::create_directories(program / "conf");
  std::ofstream(program / "conf" / "config.xml")
      << "<lumivex_config><logs><enable>true</enable><path>" << logs << "</path></logs></lumivex_config>\n";
  {
    ComPtr<IAacEncoderParameters> parameters;
    ASSERT_EQ(AacEncoderFilter::CreateInstance(nullptr, uuidof<IAacEncoderParameters>(), parameters.ppv()), S_OK);
    for (const GUID& parameter :
         {AacEncoderParameter::kSpectralBandReplication, AacEncoderParameter::kParametricStereo}) {
      VARIANT value;
      value.vt = VT_I4;
      value.lVal = 1;
      EXPECT_EQ(parameters->SetParameter(&parameter, &value), E_NOTIMPL);
    }
  }
  fs::remove_all(program / "conf");
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(logs))
    if (entry.path().filename() == "AacEncoder.txt") {
      std::ifstream in(entry.path());
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
  fs::remove_all(logs);
  EXPECT_NE(text.find("HE-AAC (spectral band replication) is not available on this platform"), std::string::npos)
      << text;
  EXPECT_NE(text.find("HE-AAC (parametric stereo) is not available on this platform"), std::string::npos) << text;
}

}  // namespace
}  // namespace lvtest
