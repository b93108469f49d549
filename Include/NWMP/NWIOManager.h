#pragma once
// The socket I/O manager: the completion contract of the server side over epoll. Callers issue
// requests on sockets naming their task; the workers wait for readiness, do the system calls
// and post each finished request to its task as a work record, so protocol code never runs on
// an I/O worker. A process may run several managers, each with its own epoll set and workers.

#include <cstdint>
#include <vector>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWIOWorkerPool.h"

namespace NW {

class NWSocket;

class NWIOManager : public NWIOWorkerPool, public NWPooled<NWIOManager, 0> {
public:
    NWIOManager();

    // The flag must be 0 (else 27). Returns 0; a failure to make the epoll set or a worker ends
    // the process.
    int Start(int flag);
    // Blocks until every socket has left, stops and joins the workers, deletes the manager and
    // clears the pointer.
    static void Destroy(NWIOManager** manager);

private:
    friend class NWSocket;

    ~NWIOManager() override;

    // A socket's place in the manager: the epoll events carry its index and generation, so an
    // event that arrives after the socket has finished finds nothing.
    struct Slot {
        NWSocket* socket;
        uint32_t generation;
    };
    static constexpr uint64_t kWakeKey = ~uint64_t(0);

    // Adds the socket to the list and its handle to the epoll set, watching for reads only; a
    // failure ends the process.
    void Attach(NWSocket* socket);
    // Socket lock held: watches the attached socket's handle for writable events too, or no more;
    // 0, or the errno of the change.
    int WatchWritable(NWSocket* socket, bool writable);
    // Manager lock held: removes a finished socket.
    void DetachLocked(NWSocket* socket);
    void WorkerLoop() override;
    void WakeWorkers() override;

    int m_epoll = -1;
    int m_wake = -1;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_freeSlots;
};

}  // namespace NW
