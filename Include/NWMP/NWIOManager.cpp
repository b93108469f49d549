#include "NWMP/NWIOManager.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "NWMP/NWSocket.h"

namespace NW {

namespace {

// Edge-triggered: every request tries its system call when issued, so the workers only need to
// hear about changes. Writable events are watched only while a send or a connect waits: a
// player's acknowledgements free send room all the time and would each wake a worker.
constexpr uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

}  // namespace

NWIOManager::NWIOManager() = default;

NWIOManager::~NWIOManager()
{
    if (m_epoll >= 0) close(m_epoll);
    if (m_wake >= 0) close(m_wake);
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
        index = uint32_t(m_slots.size());
        m_slots.push_back(Slot{nullptr, 0});
    }
    Slot& slot = m_slots[index];
    slot.socket = socket;
    socket->m_slot = index;
    socket->m_attached = true;
    AttachLocked(socket);
    socket->m_key = uint64_t(slot.generation) << 32 | index;
    epoll_event event{};
    event.events = kReadEvents;
    event.data.u64 = socket->m_key;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket->m_fd, &event) != 0)
        nw_io_startup_failed("NW::NWSocket::Open", "epoll registration of a socket", errno);
}

int NWIOManager::WatchWritable(NWSocket* socket, bool writable)
{
    epoll_event event{};
    // Adding the writable event reports it at once when the socket already has room, so no
    // change between the failed send and this call is missed.
    event.events = writable ? kReadEvents | EPOLLOUT : kReadEvents;
    event.data.u64 = socket->m_key;
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, socket->m_fd, &event) != 0) return errno;
    socket->m_watchingWrite = writable;
    return 0;
}

void NWIOManager::DetachLocked(NWSocket* socket)
{
    Slot& slot = m_slots[socket->m_slot];
    slot.socket = nullptr;
    ++slot.generation;
    m_freeSlots.push_back(socket->m_slot);
    socket->m_attached = false;
    NWIOWorkerPool::DetachLocked(socket);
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
        // Every worker takes this lock: once for the whole batch of events.
        bool stop = false;
        {
            NWMutexLock hold(m_lock);
            for (int i = 0; i < count; ++i) {
                uint64_t key = events[i].data.u64;
                uint32_t index = uint32_t(key);
                sockets[i] = nullptr;
                if (key == kWakeKey) {
                    stop = true;
                } else if (index < m_slots.size() && m_slots[index].generation == uint32_t(key >> 32)) {
                    sockets[i] = m_slots[index].socket;
                    if (sockets[i] != nullptr) ++sockets[i]->m_visits;
                }
            }
        }
        for (int i = 0; i < count; ++i) {
            NWSocket* socket = sockets[i];
            if (socket == nullptr) continue;
            socket->m_lock.Lock();
            socket->OnEvents(events[i].events);
            // Under the socket's lock: whoever runs the finish check next sees the visit gone.
            --socket->m_visits;
            socket->UnlockAndCheck();
        }
        if (stop) return;
    }
}

void NWIOManager::WakeWorkers()
{
    uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
}

}  // namespace NW
