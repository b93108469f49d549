#pragma once
// The monitor program over a service manager: the command line (none, "--kill", or the
// operation, service and machine of the elevated copy), one copy per desktop, the message loop.
// The exit code: 0 after a run or when a copy already runs, 1 for an unusable command line,
// KillMonitors' result for "--kill".
class ServiceManager;

int RunMonitor(int argc, char** argv, ServiceManager& manager);
