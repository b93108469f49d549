// LVQELauncher: started once at system start (see docs/os-launch.md).
#include "lvqlauncher/LauncherMain.h"

int main() { return LauncherMain(LauncherTimings{}); }
