#pragma once
// The socket I/O manager: the completion contract of the server side over epoll. Callers issue
// requests on sockets naming their task; the workers wait for readiness, do the system calls
// and post each finished request to its task as a work record. A task that a completion finds
// idle has its turn run by the I/O worker itself once the worker holds no lock (as a task
// worker would run it: one turn at a time, records in order), so a completion wakes no thread.
// A process may run several managers, each with its own epoll set and workers.

#include <atomic>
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
    // event that arrives after the socket has finished finds nothing. The state packs the
    // generation (high 32 bits), the workers visiting the socket (times 2) and bit 0, set while
    // the socket is there: a worker counts itself in with one compare-and-swap, no lock, and the
    // socket leaves only when no worker is in (NWSocket::UnlockAndCheck).
    struct Slot {
        std::atomic<uint64_t> state{0};
        NWSocket* socket = nullptr;
    };
    static constexpr uint64_t kWakeKey = ~uint64_t(0);
    static constexpr uint64_t kLive = 1;
    static constexpr uint64_t kVisit = 2;
    // Slots come in chunks that never move, published once, so that workers read them unlocked.
    static constexpr uint32_t kChunkSlots = 1024;
    static constexpr uint32_t kMaxChunks = 4096;

    // The socket of the event's key with a visit counted, or null when the key is stale.
    NWSocket* Visit(uint64_t key);
    // Socket lock held: ends a visit counted by Visit.
    void EndVisit(NWSocket* socket);
    // Socket lock held: takes a finished socket out of its slot, unless a worker is visiting it
    // (that worker runs the finish check again); true when it is out.
    bool Vacate(NWSocket* socket);

    // Adds the socket to the list with its slot; its handle joins the epoll set once something
    // waits on it (Watch).
    void Attach(NWSocket* socket);
    // Socket lock held: the attached socket's handle in the epoll set, watched for reads, and for
    // writable events too or no more; 0, or the errno of the change.
    int Watch(NWSocket* socket, bool writable);
    void WorkerLoop() override;
    void WakeWorkers() override;

    int m_epoll = -1;
    int m_wake = -1;
    std::atomic<Slot*> m_chunks[kMaxChunks] = {};
    uint32_t m_slotCount = 0;  // manager lock held
    std::vector<uint32_t> m_freeSlots;
};

}  // namespace NW
