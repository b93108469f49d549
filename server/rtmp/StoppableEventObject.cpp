/*
 * Runs an object's events under its lock until a stop is requested, then detaches it from its task
 * and deletes it in the task's shutdown callback.
 */
#include "StoppableEventObject.h"

#include <exception>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"

using namespace NW;

namespace RTMP {

StoppableEventObject::StoppableEventObject(const char* className) : m_className(className) {}

int StoppableEventObject::Start(NWTaskMgr* tasks, const char* taskName)
{
    int result = AttachWithCloseHandler(tasks, _ShutdownCallback, this);
    if (result == 0) GetTask()->SetName(taskName, this);
    return result;
}

bool StoppableEventObject::_EventProc(NWEvent* event)
{
    NWMutexLock lock(m_lock);
    if (Step() != 0) return true;
    try {
        OnEvent(event);
    } catch (const std::exception&) {
        const std::string function = "RTMP::" + m_className + "::_EventProc";
        nw_log_error(__FILE__, __LINE__, function.c_str(), "Unexpected error occured!");
    }
    // Lets a stop requested by this very event take effect now instead of at the next event.
    Step();
    return true;
}

// Normally the target 9 is above the state 2 and nothing happens. RequestStop makes the target 0,
// so the next call sets the state to 1 and detaches; later calls only return 1.
int StoppableEventObject::Step()
{
    if (m_target >= m_state) return 0;
    if (m_state == kRunning) {
        m_state = kStopped;
        Detach();
    }
    return 1;
}

void StoppableEventObject::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<StoppableEventObject*>(record->m_context);
    record->Free();
    try {
        self->OnShutdown();
        // Events that came after the stop are not delivered; their messages are freed.
        self->DropPendingEvents();
        delete self;
    } catch (const std::exception&) {
        const std::string function = "RTMP::" + self->m_className + "::_ShutdownCallback";
        nw_log_error(__FILE__, __LINE__, function.c_str(), "Unexcepted error occurred!");
    }
}

} // namespace RTMP
