#pragma once
// The startup profile the window program opens with, written for the tests that run the program,
// and the session log it keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/framework/ProgramFolders.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"

namespace lumivextest {

// The "live" application of a server on this machine's port.
inline std::string ServerUrl(int port) { return "rtmp://127.0.0.1:" + std::to_string(port) + "/live"; }

// The profile the program starts with: two rows of VP6 at 300 and 150 kbit/s with MP3, the
// primary and the backup server, the session log in the given folder; with previews, both video
// previews at 100 % and the meters shown.
inline void WriteStartupProfile(const std::filesystem::path& folder, const std::string& primary,
                                const std::string& backup, const std::filesystem::path& logs,
                                bool previews = false) {
  const std::filesystem::path text = folder / "session.xml";
  std::ofstream(text) << R"(<?xml version="1.0" encoding="UTF-8"?>
<lumivex_profile>
  <capture>
    <video><device>Test Pattern</device><crossbar_input>0</crossbar_input><frame_rate>15.00</frame_rate>
      <size><width>320</width><height>240</height></size></video>
    <audio><device>Test Tone</device><crossbar_input>0</crossbar_input><sample_rate>44100</sample_rate>
      <channels>2</channels><input_volume>75</input_volume></audio>
  </capture>
  <encode>
    <video><format>VP6</format><datarate>300;150;</datarate><outputsize>320x240;160x120;</outputsize></video>
    <audio><format>MP3</format><datarate>96</datarate></audio>
  </encode>
  <output>
    <rtmp><url>)" << primary << "</url><backup_url>" << backup << R"(</backup_url><stream>show%i</stream></rtmp>
  </output>
  <log><level>100</level><directory>)" << logs.string() << R"(</directory></log>
</lumivex_profile>
)";
  EncodingProfile profile;
  profile.SetPath(Utf8ToUtf16(text.string()));
  std::u16string caption;
  std::u16string message;
  ASSERT_TRUE(SUCCEEDED(profile.LoadFromFile(caption, message))) << Utf16ToUtf8(message);
  profile.rtmpEnabled = true;
  if (previews) {
    profile.inputPreviewSet = profile.outputPreviewSet = profile.audioPreviewSet = true;
    profile.inputZoom = profile.outputZoom = u"100%";
  }
  std::u16string startup;
  GetStartupProfilePath(startup, true);
  profile.SetPath(startup);
  ASSERT_TRUE(SUCCEEDED(profile.SaveToFile()));
}

// The session log file in the profile's log folder; empty while there is none.
inline std::string ReadLog(const std::filesystem::path& logs) {
  for (const auto& entry : std::filesystem::directory_iterator(logs)) {
    if (entry.path().filename().string().rfind("lvqe_session_", 0) == 0) return lvtest::ReadWholeFile(entry.path());
  }
  return {};
}

}  // namespace lumivextest
