#pragma once
// The converter program's owner object: the watched process, the task manager with two workers,
// the timer manager, the converter and the scanner.
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "NWMP/NWProcessHandle.h"

#include "AVConv.h"
#include "AVScan.h"

namespace NW {
class NWTaskMgr;
class NWTimerMgr;
} // namespace NW

class AVConvMgr {
public:
    static constexpr uint32_t kWaitStepMs = 5000;

    struct Paths {
        std::string tools;  // "tools/bin/" below the program folder
        std::string temp;   // "Apps/avconv/temp/"
    };

    AVConvMgr();
    ~AVConvMgr();

    // 34 when the process cannot be watched, else 0 or the failing step's code, with what the
    // earlier steps made undone.
    int Init(pid_t watched, uint32_t workers, const Paths& paths, const AVConv::Settings& settings,
             const std::string& extensions, uint32_t interval);
    AVScan& Scanner() { return *m_scan; }
    // Starts the first passes and ends the process with exit code 0 when the watched one ends.
    [[noreturn]] void Run();

private:
    void Destroy();

    NW::NWProcessHandle m_watched;
    NW::NWTaskMgr* m_tasks = nullptr;
    NW::NWTimerMgr* m_timers = nullptr;
    std::unique_ptr<AVConv> m_conv;
    std::unique_ptr<AVScan> m_scan;
};
