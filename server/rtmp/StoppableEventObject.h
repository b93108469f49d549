#pragma once
// An event object on a task of its own that handles its events one at a time under its lock and
// stops on request: after the stop it handles no further event, leaves its task, and is deleted
// on the task's shutdown once it has left the process's tables.
#include <cstdint>
#include <string>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"

namespace RTMP {

class StoppableEventObject : public NW::NWEventFactory {
protected:
    // The class name names the failures logged ("RTMP::<name>::_EventProc").
    explicit StoppableEventObject(const char* className);

    // Attaches to a task of the manager, named as given, with the shutdown that deletes the object.
    int Start(NW::NWTaskMgr* tasks, const char* taskName);
    // Under the lock, while running.
    virtual void OnEvent(NW::NWEvent* event) = 0;
    // The object stops once the event being handled is done.
    void RequestStop() { m_target = kStopped - 1; }
    // On the task's shutdown, before the delete: the object leaves the process's tables.
    virtual void OnShutdown() = 0;

    NW::NWMutex m_lock;

private:
    enum State : int32_t { kStopped = 1, kRunning = 2, kNoStop = 9 };

    bool _EventProc(NW::NWEvent* event) final;
    // The stop ladder: 1 while stopping.
    int Step();
    static void _ShutdownCallback(NW::NWTask* task, NW::NWIOContext* record);

    std::string m_className;
    int32_t m_state = kRunning;
    int32_t m_target = kNoStop;
};

} // namespace RTMP
