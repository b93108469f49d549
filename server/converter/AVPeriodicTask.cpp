/*
 * Runs the derived class's pass on a start event or when the timer fires, then arms the one-shot
 * timer for the next. StartTimer has to succeed first. StopPasses posts the stop event, so timer
 * and task are let go on the task itself, and waits until the shutdown callback reports the close.
 */
#include "AVPeriodicTask.h"

#include <exception>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

using namespace NW;

AVPeriodicTask::~AVPeriodicTask() { StopPasses(); }

void AVPeriodicTask::StopPasses()
{
    // Without an attached task no callback would set m_shutdown, and the wait would not end.
    if (GetTask() != nullptr) {
        PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr);
        m_shutdown.Wait();
    }
    NWTimer::Release(&m_timer);
}

int AVPeriodicTask::StartTimer(NWTaskMgr* tasks, NWTimerMgr* timers, uint32_t intervalSeconds)
{
    int result = AttachWithCloseHandler(tasks, _ShutdownCallback, this);
    if (result != 0) return result;
    m_timer = new NWTimer;
    result = m_timer->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), OnTimer, this);
    if (result != 0) {
        NWTimer::Release(&m_timer);
        Detach();
        return result;
    }
    m_interval = intervalSeconds;
    return 0;
}

bool AVPeriodicTask::_EventProc(NWEvent* event)
{
    // The type travels in the upper 16 bits: kEvStop is posted as 0x1000000 and comes back as
    // 0x100.
    uint32_t type = event->type >> 16;
    // Other events only run their callbacks, which the drain does.
    if (type == kEvStop) Stop();
    else if (IsPassEvent(type)) PassAndRearm();
    return true;
}

void AVPeriodicTask::OnTimer(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<AVPeriodicTask*>(record->m_context);
    record->Free();
    self->PassAndRearm();
}

void AVPeriodicTask::PassAndRearm()
{
    if (m_timer == nullptr) return;
    try {
        RunPass();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, PassName(), "Unexpected error occured!");
    }
    if (m_interval == 0) {
        // Type 0 is the start event of both the converter and the scanner. Posting it instead of
        // looping lets a waiting stop event have its turn.
        PostEvent(0, nullptr, 0, 0, nullptr);
        return;
    }
    uint64_t interval = 0;
    nw_time_make(&interval, m_interval, 0);
    m_timer->Reset(NWTimer::kTimeout, nullptr, &interval, true);
}

void AVPeriodicTask::Stop()
{
    // The timer holds the task too: the task closes once both have let go.
    NWTimer::Release(&m_timer);
    Detach();
}

void AVPeriodicTask::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<AVPeriodicTask*>(record->m_context);
    record->Free();
    self->m_shutdown.Set();
}
