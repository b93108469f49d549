/*
 * Lays out a private program folder with a copied probe, and runs that copy through the shell to
 * collect its standard output.
 */
#include "media/framework/testsupport/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace lvtest {

ProgramFolder::ProgramFolder(const fs::path& program) {
  fs::create_directories(Root() / "prog" / "conf");
  fs::create_directories(Home());
  // The copy needs "prog" to exist already, since copy_file creates no parent folders.
  fs::copy_file(program, Root() / "prog" / "probe");
}

void ProgramFolder::WriteConfig(const std::string& text) const {
  std::ofstream(Root() / "prog" / "conf" / "config.xml") << text;
}

std::string ProgramFolder::Run(const std::string& arguments) const {
  // The arguments join the shell command as they are, so the caller does the quoting.
  const std::string cmd = "cd / && env HOME=" + Home().string() + " XDG_CONFIG_HOME=" + (Home() / ".config").string() +
                          " " + (Root() / "prog" / "probe").string() + " " + arguments;
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // The wait status is 0 only after a normal exit with code 0; a mismatch fails the test but the
    // output is still returned.
    EXPECT_EQ(pclose(p), 0) << cmd;
  }
  return out;
}

}  // namespace lvtest
