#pragma once
#include <sys/types.h>

// The core server program's body: reads the preferences, starts the server and watches the
// process; returns (with a non-zero code) only when the start fails.
int QRZStartup(pid_t parent);
