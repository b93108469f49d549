/*
 * Creates the task manager, the timer manager, the converter and the scanner in that order and
 * takes them down in reverse. Init has to return 0 before Run, which posts the first event to both
 * workers and from then on only waits for the watched process; the work itself goes on in the
 * workers' own tasks.
 */
#include "AVConvMgr.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"
#include "NWMP/NWTimerMgr.h"

using namespace NW;

AVConvMgr::AVConvMgr() = default;

AVConvMgr::~AVConvMgr() { Destroy(); }

int AVConvMgr::Init(pid_t watched, uint32_t workers, const Paths& paths, const AVConv::Settings& settings,
                    const std::string& extensions, uint32_t interval)
{
    if (m_watched.Open(watched) != 0) return 34;
    int result = 0;
    try {
        m_tasks = new NWTaskMgr;
        result = m_tasks->Start(workers, 0, THREAD_PRIORITY_ABOVE_NORMAL);
        if (result == 0) result = NWTimerMgr::Create(&m_timers);
        if (result == 0) {
            m_conv = std::make_unique<AVConv>();
            result = m_conv->Init(m_tasks, m_timers, paths.tools, paths.temp, settings, interval);
        }
        if (result == 0) {
            m_scan = std::make_unique<AVScan>();
            result = m_scan->Init(m_tasks, m_timers, m_conv.get(), paths.tools, extensions, interval);
        }
    } catch (const std::exception&) {
        result = 1;
    }
    if (result != 0) Destroy();
    return result;
}

void AVConvMgr::Destroy()
{
    // The scanner goes first because it posts to the converter through a plain pointer. Both
    // destructors wait for their task to close, so the task manager must still be running.
    m_scan.reset();
    m_conv.reset();
    NWTimerMgr::Destroy(&m_timers);
    NWTaskMgr::Destroy(&m_tasks);
    m_watched.Close();
}

void AVConvMgr::Run()
{
    m_conv->PostEvent(AVConv::kEvStart << 16, nullptr, 0, 0, nullptr);
    m_scan->PostEvent(AVScan::kEvScan << 16, nullptr, 0, 0, nullptr);
    for (;;) {
        uint32_t error = 0;
        NWProcessHandle::WaitResult waited = m_watched.Wait(kWaitStepMs, &error);
        if (waited == NWProcessHandle::kTimeout) continue;
        if (waited == NWProcessHandle::kFailed) nw_log_error(__FILE__, __LINE__, "AVConvMgr::Run", "%d", error);
        break;
    }
    // No orderly shutdown: a tool still running goes on to its own end.
    std::fflush(nullptr);
    // _exit runs no destructors and writes out no stdio buffers, hence the flush before it.
    _exit(0);
}
