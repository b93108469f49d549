#pragma once
// The process master, service "QRZ": it keeps the core server, the converter and the Node.js
// application of its folder running, serves the master window, and ends the suite's stray
// processes of its folder when it starts and stops.
#include <mutex>
#include <string>

#include "NWMP/NWSemaphore.h"
#include "NWMP/NWSysEvent.h"

#include "Win32Service.h"

namespace QRZMaster {

class ProcessDaemon;

class QRZMasterService : public Win32Service {
public:
    static constexpr const char* kServiceName = "QRZ";
    static constexpr const char* kDisplayName = "Mervik Media Server(QRZ)";
    // "QRZ Qinglu streaming media server program."
    static constexpr const char* kDescription = "QRZ青鹿流媒体服务器程序.";

    QRZMasterService();

    // The Node.js program: "node" in the folder (which ends with "/") when it holds one, else
    // the machine's node from PATH.
    static std::string NodeProgram(const std::string& folder);

protected:
    int Run() override { return RunMaster(); }
    void OnStop() override { StopMaster(); }

private:
    int RunMaster();
    void StopMaster();
    // Stops the keeper and waits until it has been deleted.
    void StopKeeper(ProcessDaemon* keeper);

    // Guards the keepers and the stop request: a stop during the start leaves none behind.
    std::mutex m_keeperLock;
    bool m_stopRequested = false;
    ProcessDaemon* m_core = nullptr;
    ProcessDaemon* m_converter = nullptr;
    ProcessDaemon* m_node = nullptr;
    NW::NWSemaphore m_stopLoop;
    NW::NWSysEvent m_done{false};
    std::string m_folder;
};

} // namespace QRZMaster
