#pragma once
// The sweep of the suite's processes that belong to one installation.
#include <string>

namespace QRZMaster {

// The script the Node.js child runs, relative to the master's folder.
constexpr const char* kNodeScript = "Apps/main/main.js";

// Ends with SIGKILL every process whose program lies in the folder (which ends with "/") and is
// named qrzcore, qrzconv or qrzmaster (any case; the current process only when includeSelf), and
// every node process that runs the folder's kNodeScript. Processes of other folders stay. The
// number of processes ended.
int EndStrayProcesses(const std::string& folder, bool includeSelf);

} // namespace QRZMaster
