#pragma once
// The converter's two workers, the scanner and the converter: an event object whose passes run
// one at a time on its own task, the next one a fixed interval after the previous one ended.
#include <cstdint>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWSysEvent.h"

namespace NW {
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;
} // namespace NW

class AVPeriodicTask : public NW::NWEventFactory {
public:
    // Ends the passes; the destructor waits for it.
    static constexpr uint32_t kEvStop = 0x100;

    AVPeriodicTask() = default;
    ~AVPeriodicTask() override;

    // Attaches to the task manager with a stopped one-shot timer; 0, or the failing step's code
    // with the object detached.
    int StartTimer(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, uint32_t intervalSeconds);

protected:
    // Stops the passes and returns once the task has closed; the derived class's destructor
    // calls it first, as a pass uses the derived class's members.
    void StopPasses();
    bool _EventProc(NW::NWEvent* event) override;
    // True for the events that start a pass.
    virtual bool IsPassEvent(uint32_t type) const = 0;
    virtual void RunPass() = 0;
    // The function name of the log line of a pass that failed.
    virtual const char* PassName() const = 0;

private:
    // A pass, then the timer set again, whatever happened in the pass.
    void PassAndRearm();
    void Stop();
    static void OnTimer(NW::NWTask* task, NW::NWIOContext* record);
    static void _ShutdownCallback(NW::NWTask* task, NW::NWIOContext* record);

    NW::NWTimer* m_timer = nullptr;
    uint32_t m_interval = 0;
    NW::NWSysEvent m_shutdown;
};
