// The OS-launch starter with the wait before the first start given in milliseconds as its
// argument (the real program waits a minute).
#include <cstdlib>

#include "lvqlauncher/LauncherMain.h"

int main(int argc, char** argv) {
  LauncherTimings timings;
  timings.settleMs = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 0;
  return LauncherMain(timings);
}
