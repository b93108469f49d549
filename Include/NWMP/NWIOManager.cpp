#include "NWMP/NWIOManager.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "NWMP/NWSocket.h"
#include "NWMP/NWTaskMgr.h"

namespace NW {

namespace {

// Edge-triggered: every request tries its system call when issued, so the workers only need to
// hear about changes, and only once something waits for one: a socket joins the epoll set when
// a receive, an accept, a send or a connect first has to wait. Writable events are watched only
// while a send or a connect waits: a player's acknowledgements free send room all the time and
// would each wake a worker.
constexpr uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

}  // namespace

NWIOManager::NWIOManager() = default;

NWIOManager::~NWIOManager()
{
    if (m_epoll >= 0) close(m_epoll);
    if (m_wake >= 0) close(m_wake);
    for (std::atomic<Slot*>& chunk : m_chunks) delete[] chunk.load();
}

int NWIOManager::Start(int flag)
{
    if (flag != 0) return 27;
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) nw_io_startup_failed("NW::NWIOManager::Start", "epoll set", errno);
    // Level-triggered and never read: once written, every worker sees it and ends.
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeKey;
    if (m_wake < 0 || epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) != 0)
        nw_io_startup_failed("NW::NWIOManager::Start", "wake-up event", errno);
    StartWorkers();
    return 0;
}

void NWIOManager::Destroy(NWIOManager** manager)
{
    NWIOManager* destroyed = *manager;
    *manager = nullptr;
    if (destroyed != nullptr) DestroyPool(destroyed);
}

void NWIOManager::Attach(NWSocket* socket)
{
    NWMutexLock hold(m_lock);
    uint32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        index = m_slotCount;
        if (index / kChunkSlots >= kMaxChunks)
            nw_io_startup_failed("NW::NWSocket::Open", "socket slot", EMFILE);
        std::atomic<Slot*>& chunk = m_chunks[index / kChunkSlots];
        if (chunk.load(std::memory_order_relaxed) == nullptr) chunk.store(new Slot[kChunkSlots], std::memory_order_release);
        ++m_slotCount;
    }
    Slot& slot = m_chunks[index / kChunkSlots].load(std::memory_order_relaxed)[index % kChunkSlots];
    uint64_t generation = slot.state.load(std::memory_order_relaxed) >> 32;
    slot.socket = socket;
    socket->m_slot = index;
    socket->m_attached = true;
    socket->m_key = generation << 32 | index;
    AttachLocked(socket);
    // Publishes the socket and its slot to the workers that count themselves in.
    slot.state.store(generation << 32 | kLive, std::memory_order_release);
}

int NWIOManager::Watch(NWSocket* socket, bool writable)
{
    epoll_event event{};
    // Adding the socket, or the writable event, reports what is ready at once, so no change
    // between the call that had to wait and this one is missed.
    event.events = writable ? kReadEvents | EPOLLOUT : kReadEvents;
    event.data.u64 = socket->m_key;
    if (epoll_ctl(m_epoll, socket->m_watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket->m_fd, &event) != 0) return errno;
    socket->m_watched = true;
    socket->m_watchingWrite = writable;
    return 0;
}

NWSocket* NWIOManager::Visit(uint64_t key)
{
    uint32_t index = uint32_t(key);
    if (index / kChunkSlots >= kMaxChunks) return nullptr;
    Slot* chunk = m_chunks[index / kChunkSlots].load(std::memory_order_acquire);
    if (chunk == nullptr) return nullptr;
    Slot& slot = chunk[index % kChunkSlots];
    uint64_t state = slot.state.load(std::memory_order_acquire);
    do {
        if ((state >> 32) != (key >> 32) || !(state & kLive)) return nullptr;
    } while (!slot.state.compare_exchange_weak(state, state + kVisit, std::memory_order_acq_rel));
    return slot.socket;
}

void NWIOManager::EndVisit(NWSocket* socket)
{
    Slot& slot = m_chunks[socket->m_slot / kChunkSlots].load(std::memory_order_relaxed)[socket->m_slot % kChunkSlots];
    slot.state.fetch_sub(kVisit, std::memory_order_acq_rel);
}

bool NWIOManager::Vacate(NWSocket* socket)
{
    Slot& slot = m_chunks[socket->m_slot / kChunkSlots].load(std::memory_order_relaxed)[socket->m_slot % kChunkSlots];
    uint64_t generation = socket->m_key >> 32;
    uint64_t unvisited = generation << 32 | kLive;
    // The next generation, empty: a visit counted before this fails it, one after it finds nothing.
    if (!slot.state.compare_exchange_strong(unvisited, (generation + 1) << 32, std::memory_order_acq_rel)) return false;
    NWMutexLock hold(m_lock);
    slot.socket = nullptr;
    m_freeSlots.push_back(socket->m_slot);
    socket->m_attached = false;
    NWIOWorkerPool::DetachLocked(socket);
    return true;
}

void NWIOManager::WorkerLoop()
{
    constexpr int kEvents = 64;
    epoll_event events[kEvents];
    NWSocket* sockets[kEvents];
    for (;;) {
        int count = epoll_wait(m_epoll, events, kEvents, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            nw_io_startup_failed("NW::NWIOManager::WorkerLoop", "epoll wait", errno);
        }
        bool stop = false;
        for (int i = 0; i < count; ++i) {
            uint64_t key = events[i].data.u64;
            stop = stop || key == kWakeKey;
            sockets[i] = key == kWakeKey ? nullptr : Visit(key);
        }
        // The tasks whose completions these events make ready run here, after every socket of
        // the batch has been served and left: no worker of theirs is woken and none switched to.
        NWTaskMgr::InlineTurns turns;
        for (int i = 0; i < count; ++i) {
            NWSocket* socket = sockets[i];
            if (socket == nullptr) continue;
            socket->m_lock.Lock();
            socket->OnEvents(events[i].events);
            // Under the socket's lock: whoever runs the finish check next sees the visit gone.
            EndVisit(socket);
            socket->UnlockAndCheck();
        }
        turns.Run();
        if (stop) return;
    }
}

void NWIOManager::WakeWorkers()
{
    uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
}

}  // namespace NW
