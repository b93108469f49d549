#pragma once
// The base of every server object that needs the foundation's engines: two task managers, a
// timer manager, a socket I/O manager and a rate scheduler, either created by Start or borrowed
// from another runtime by Init, so that several servers share one set of threads.

#include <cstdint>

namespace NW {

class NWIOManager;
class NWRateScheduler;
class NWTaskMgr;
class NWTimerMgr;

class NWRuntime {
public:
    // Component bits of Start and of the flags.
    enum : uint32_t {
        kTaskMgrA = 1,     // workers at the highest priority; also drives the rate scheduler
        kTaskMgrB = 2,     // workers at above-normal priority
        kTimerMgr = 4,
        kIOManager = 8,
        kRateScheduler = 16,
        kAll = 31,
    };

    NWRuntime();

    // Borrows the components (note the order: B before A); Stop never destroys them. Returns 0.
    virtual int Init(NWTaskMgr* taskMgrB, NWTaskMgr* taskMgrA, NWTimerMgr* timerMgr, NWIOManager* ioManager,
                     NWRateScheduler* rateScheduler);
    // Creates the components of the flags; 0 or an NW code, having undone what this call made.
    // The rate scheduler needs task manager A and the timer manager (34 without them; what was
    // made stays owned).
    virtual int Start(uint32_t flags, uint32_t threadsA, uint32_t threadsB);
    // Destroys what Start created and clears every pointer.
    void Stop();

    NWTaskMgr* GetTaskMgrA() const { return m_taskMgrA; }
    NWTaskMgr* GetTaskMgrB() const { return m_taskMgrB; }
    NWTimerMgr* GetTimerMgr() const { return m_timerMgr; }
    NWIOManager* GetIOManager() const { return m_ioManager; }
    NWRateScheduler* GetRateScheduler() const { return m_rateScheduler; }
    uint32_t GetFlags() const { return m_flags; }

protected:
    ~NWRuntime() = default;

private:
    // Destroys the components whose bits are given, from the rate scheduler back to task manager A.
    void DestroyComponents(uint32_t bits);

    NWTaskMgr* m_taskMgrA = nullptr;
    NWTaskMgr* m_taskMgrB = nullptr;
    NWTimerMgr* m_timerMgr = nullptr;
    NWIOManager* m_ioManager = nullptr;
    NWRateScheduler* m_rateScheduler = nullptr;
    uint32_t m_flags = 0;
};

}  // namespace NW
