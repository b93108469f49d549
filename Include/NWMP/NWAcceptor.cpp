/*
 * Runs a listening socket on a task and hands accepted connections to a callback. SetBindAddress
 * stores an address under the lock and posts a start event; the task then binds, listens and
 * queues an accept, whose completion calls the callback and queues the next accept, at once or
 * after the interval. Two numbers steer this: m_state says what the acceptor is doing, m_level
 * what it may do, and CheckLevel winds the first down to the second. Start must succeed before
 * SetBindAddress is called, and Destroy then waits for the task's close handler before it deletes.
 */
#include "NWMP/NWAcceptor.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSocket.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTimer.h"

namespace NW {

namespace {

constexpr uint64_t kWatchdogPeriod = 10000000;  // 1 s in 100-ns units
constexpr uint64_t kUnitsPerMs = 10000;

// Accept failures that pass once resources come back; the watchdog tries again a second later.
bool TransientAcceptError(int code)
{
    return code == NW_ENETUNREACH || code == NW_EMFILE || code == NW_ENOBUFS || code == NW_ENOMEM ||
           code == NW_ECONNRESET;
}

// Descriptors run out for every listener of the process at once: one warning a second for all.
bool MayWarnOfAcceptFailure()
{
    // Half the minimum keeps now - last from overflowing on the first call, while the gap is still
    // far above 1000 ms, so the first failure is warned of.
    static std::atomic<int64_t> lastMs{std::numeric_limits<int64_t>::min() / 2};
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    int64_t last = lastMs.load();
    // Threads that read the same last value race here and one exchange wins, so failures on
    // several listeners at once still give one line.
    return now - last >= 1000 && lastMs.compare_exchange_strong(last, now);
}

}  // namespace

NWAcceptor::NWAcceptor() = default;

NWAcceptor::~NWAcceptor() { ReleaseParts(); }

// A step that fails undoes the ones before it. Both timers are created stopped and nothing is
// bound yet. The ipv6 choice made here decides how SetBindAddress reads its text.
int NWAcceptor::Start(NWTaskMgr* taskManager, NWIOManager* ioManager, NWTimerMgr* timerManager, Callback callback,
                      void* userData, bool ipv6, uint32_t intervalMs)
{
    m_callback = callback;
    m_userData = userData;
    m_ipv6 = ipv6;
    m_intervalMs = intervalMs;
    // A burst of connections: each accept that completes at once queues the next on the task,
    // and a turn takes many of them before the task goes behind the connections it started.
    if (int code = Attach(taskManager, kAcceptsPerTurn)) return code;
    NWTask* task = GetTask();
    // Without this handler nothing would set m_shutdownDone, so a failure here detaches and
    // returns without waiting, unlike the failure path further down.
    if (int code = task->AddHandler(&NWAcceptor::_ShutdownCallback, this)) {
        Detach();
        return code;
    }
    task->SetName("NWAcceptor", this);
    int code = 0;
    try {
        m_socket = new NWSocket;
    } catch (...) {
        code = 1;
    }
    if (code == 0) code = m_socket->Open(ioManager, ipv6 ? NW_AF_INET6 : NW_AF_INET, NWSocket::kStream);
    if (code == 0) {
        try {
            m_interval = new NWTimer;
            m_watchdog = new NWTimer;
        } catch (...) {
            code = 1;
        }
    }
    if (code == 0 &&
        (m_interval->Start(timerManager, NWTimer::kStopped, nullptr, nullptr, task, &NWAcceptor::_IntervalExpired,
                           this) != 0 ||
         m_watchdog->Start(timerManager, NWTimer::kStopped, nullptr, nullptr, task, &NWAcceptor::_WatchdogExpired,
                           this) != 0))
        code = 1;
    if (code != 0) {
        ReleaseParts();
        Detach();
        // The close handler still refers to the acceptor: let it run before the caller deletes.
        m_shutdownDone.Wait();
        return code;
    }
    // Destroy posts a stop and waits only when this is set; after a failed Start it deletes
    // straight away.
    m_started = true;
    return 0;
}

int NWAcceptor::SetBindAddress(const char* text, uint16_t port)
{
    {
        NWMutexLock hold(m_addressLock);
        // Copies at most 259 characters. The last byte of the zero-filled array is never written,
        // so the text stays terminated.
        std::strncpy(m_addressText, text != nullptr ? text : "", sizeof m_addressText - 1);
        m_port = port;
        NWSockAddr address;
        if (m_ipv6) {
            uint8_t bytes[16];
            // 0.0.0.0 is every address in either family.
            if (m_addressText[0] == '\0' || std::strcmp(m_addressText, "0.0.0.0") == 0)
                std::memset(bytes, 0, sizeof bytes);
            else if (nw_inet_pton6(m_addressText, bytes) != 1)
                return 34;
            nw_sockaddr_init_ipv6(&address, bytes, port);
        } else {
            uint8_t bytes[4];
            if (m_addressText[0] == '\0')
                std::memset(bytes, 0, sizeof bytes);
            else if (nw_inet_pton4(m_addressText, bytes) != 1)
                return 34;
            nw_sockaddr_init_ipv4(&address, bytes, port);
        }
        // Reached only with a parsed address: a text refused with 34 leaves the earlier m_address
        // in place.
        m_address = address;
    }
    PostEvent(kEventStart, nullptr, 0, 0, nullptr);
    return 0;
}

int NWAcceptor::GetListenResult()
{
    NWMutexLock hold(m_addressLock);
    return m_listenResult;
}

int NWAcceptor::WaitListenResult(uint32_t limitMs)
{
    // The bind runs on the acceptor's task; the caller polls for its outcome.
    for (uint32_t waited = 0; waited < limitMs; waited += 10) {
        // With a limit of 25 the result is looked at after about 0, 10 and 20 ms, and 2 is
        // returned after about 30. A limit of 0 returns 2 without looking.
        int result = GetListenResult();
        if (result != -1) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 2;
}

void NWAcceptor::Destroy(NWAcceptor** acceptor)
{
    NWAcceptor* destroyed = *acceptor;
    if (destroyed == nullptr) return;
    if (destroyed->m_started) {
        // The stop is carried out on the task, where CheckLevel ends in Close; the wait below
        // returns once _ShutdownCallback has set the event.
        destroyed->PostEvent(kEventStop, nullptr, 0, 0, nullptr);
        destroyed->m_shutdownDone.Wait();
    }
    delete destroyed;
    *acceptor = nullptr;
}

bool NWAcceptor::_EventProc(NWEvent* event)
{
    if (!CheckLevel()) return true;
    try {
        // kEventStop is 0x20000, so the shift gives 2; the low 16 bits play no part in the choice.
        switch (event->type >> 16) {
        case kEventStart >> 16: StartListening(); break;
        // Only the level changes here; the CheckLevel after the switch does the winding down.
        case kEventStop >> 16: m_level = kLevelStop; break;
        case kEventPause >> 16:
            if (event->value != m_paused) {
                if (event->value != 0) {
                    if (m_inFlight > 0) m_socket->Cancel(GetTask(), NWSocket::kAccepts);
                    m_paused = event->value;
                    m_level = kLevelPaused;
                } else {
                    // The next watchdog tick queues the accept.
                    m_level = kLevelRun;
                    m_state = kAccepting;
                    m_paused = 0;
                }
            }
            break;
        default: NWEventFactory::_EventProc(event); break;
        }
    } catch (...) {
        nw_log_error(__FILE__, __LINE__, "NW::NWAcceptor::_EventProc", "Unexcepted error occurred!");
        m_level = kLevelStop;
    }
    CheckLevel();
    KeepWatch();
    return true;
}

// Compares the two scales by number. Run (3) is above both states. Paused (1) is below accepting
// (2), so accepting is wound down to idle (1), after which 1 >= 1 passes again. Stop (0) is below
// both states and so ends in Close.
bool NWAcceptor::CheckLevel()
{
    if (m_level >= m_state) return true;
    if (m_state == kAccepting) {
        if (m_inFlight > 0) {
            // Accepts in flight carry a pointer to this object, so the state stays at accepting
            // and nothing is released until they have come back through OnAccept.
            m_socket->Cancel(GetTask(), NWSocket::kAccepts);
            return false;  // the cancelled completions come back and check again
        }
        if (m_intervalArmed) {
            m_interval->Reset(NWTimer::kStopped, nullptr, nullptr, true);
            m_intervalArmed = false;
        }
        m_state = kIdle;
        if (m_level == kLevelPaused) return false;
    }
    if (m_level == kLevelStop && !m_closed) Close();
    return false;
}

void NWAcceptor::StartListening()
{
    NWSockAddr address;
    {
        NWMutexLock hold(m_addressLock);
        address = m_address;
    }
    int code = 0;
    const char* step = "bind";
    // A socket that already listens is not bound again: a later start event records 0 and takes up
    // accepting, also after a callback that answered 0 had made the acceptor idle.
    if (!(m_socket->GetFlags() & NWSocket::kListening)) {
        code = m_socket->Bind(&address, NWSocket::kReuseAddress);
        if (code == 0) {
            step = "listen";
            code = m_socket->Listen(0);
        }
    }
    {
        NWMutexLock hold(m_addressLock);
        m_listenResult = code;
    }
    if (code != 0) {
        char text[64];
        nw_sockaddr_to_string(&address, text, sizeof text);
        nw_log_error(__FILE__, __LINE__, "NW::NWAcceptor::_EventProc", "Failed to start listening on %s: %s gave %d",
                     text, step, code);
        return;
    }
    m_state = kAccepting;
    if (!m_paused) QueueAccept(0);
}

void NWAcceptor::QueueAccept(uint32_t delayMs)
{
    if (m_paused) return;
    if (delayMs > 0) {
        // 50 ms becomes 500000 units. If the timer cannot be set, m_intervalArmed stays false and
        // the watchdog makes the next attempt.
        uint64_t period = uint64_t(delayMs) * kUnitsPerMs;
        if (m_interval->Reset(NWTimer::kTimeout, nullptr, &period, false) == 0) m_intervalArmed = true;
        return;
    }
    // An accept that is refused at once is not counted. With the count at 0 and no interval armed,
    // KeepWatch starts the watchdog for another try.
    if (m_socket->Accept(GetTask(), &NWAcceptor::_AcceptComplete, this) == 0) ++m_inFlight;
}

void NWAcceptor::_AcceptComplete(NWTask*, NWIOContext* record)
{
    auto* accept = static_cast<NWSockAcceptContext*>(record);
    static_cast<NWAcceptor*>(accept->m_context)->OnAccept(accept);
    delete accept;
}

void NWAcceptor::OnAccept(NWSockAcceptContext* record)
{
    --m_inFlight;
    int result = record->m_result;
    if (result == 0) {
        // The reference moves out of the record, which _AcceptComplete deletes afterwards; from
        // here Hand or the Release below drops it.
        NWSocket* socket = record->m_socket;
        record->m_socket = nullptr;
        if (CheckLevel()) {
            if (Hand(socket) && m_intervalMs == 0) TakeWaiting();
            // Hand and TakeWaiting set the state to idle when the callback answers 0, so it is
            // tested again before another accept is queued.
            if (m_state == kAccepting) QueueAccept(m_intervalMs);
        } else {
            // The connection came in while the acceptor was winding down; it is dropped without
            // the callback seeing it.
            NWSocket::Release(&socket);
        }
    } else if (result == NW_ECANCELLED && m_paused) {
    } else if (TransientAcceptError(result)) {
        // The watchdog tries again a second later.
        if (MayWarnOfAcceptFailure())
            nw_log_warning(__FILE__, __LINE__, "NW::NWAcceptor::_AcceptComplete", "Accept failed with %d; retrying",
                       result);
    } else {
        // An accept cancelled by a stop also ends up here, with the level already at stop, and is
        // not logged as an error.
        if (m_level != kLevelStop)
            nw_log_error(__FILE__, __LINE__, "NW::NWAcceptor::_AcceptComplete", "Accept failed with %d; stopping",
                         result);
        m_level = kLevelStop;
    }
    CheckLevel();
    KeepWatch();
}

// A missing callback counts as an answer of 0. The level stays at run, so an idle acceptor can
// still be set going by a start event.
bool NWAcceptor::Hand(NWSocket* socket)
{
    int more = m_callback != nullptr ? m_callback(socket, m_userData) : 0;
    NWSocket::Release(&socket);
    if (more == 0) m_state = kIdle;
    return more != 0;
}

void NWAcceptor::TakeWaiting()
{
    // Connections that came in a burst are handed over in this turn, one at a time, so an answer
    // of 0 still stops the next one; only the queued accept waits for a completion.
    for (uint32_t taken = 1; taken < kAcceptsPerTurn; ++taken) {
        NWSocket* socket = nullptr;
        if (m_socket->AcceptWaiting(&socket) != 0 || !Hand(socket)) return;
    }
}

void NWAcceptor::_IntervalExpired(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<NWAcceptor*>(record->m_context);
    record->Free();
    if (self->CheckLevel()) {
        self->m_intervalArmed = false;
        if (self->m_state == kAccepting && !self->m_paused) self->QueueAccept(0);
    }
    self->CheckLevel();
    self->KeepWatch();
}

void NWAcceptor::_WatchdogExpired(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<NWAcceptor*>(record->m_context);
    record->Free();
    self->m_watchdogTicks.fetch_add(1, std::memory_order_relaxed);
    // The interval still applies after a tick: with 50 ms, a resumed acceptor queues its accept
    // about 1050 ms after the resume.
    if (self->CheckLevel() && !self->m_intervalArmed && self->m_inFlight == 0 && self->m_state == kAccepting)
        self->QueueAccept(self->m_intervalMs);
    self->CheckLevel();
    self->KeepWatch();
}

void NWAcceptor::KeepWatch()
{
    // The watchdog acts only while accepting with no accept in flight and no interval armed (an
    // accept that failed for want of resources, a resume): it runs only then, a second from the
    // moment it could first act.
    const bool wanted = m_watchdog != nullptr && !m_closed && m_level >= m_state && m_state == kAccepting &&
                        m_inFlight == 0 && !m_intervalArmed;
    // Only a change reaches the timer, so an armed watchdog keeps its running second instead of
    // starting it anew with each event.
    if (wanted == m_watchdogArmed) return;
    if (!wanted)
        m_watchdog->Reset(NWTimer::kStopped, nullptr, nullptr, true);
    else if (m_watchdog->Reset(NWTimer::kPeriodic, nullptr, &kWatchdogPeriod, false) != 0)
        return;
    // A failed arming returns before this line, so the next KeepWatch tries again.
    m_watchdogArmed = wanted;
}

void NWAcceptor::Close()
{
    // Set first, since callers run CheckLevel a second time and must not close twice. Detach leads
    // to _ShutdownCallback, which lets Destroy go on.
    m_closed = true;
    ReleaseParts();
    Detach();
}

void NWAcceptor::ReleaseParts()
{
    NWTimer::Release(&m_interval);
    NWTimer::Release(&m_watchdog);
    NWSocket::Release(&m_socket);
}

void NWAcceptor::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<NWAcceptor*>(record->m_context);
    record->Free();
    try {
        // The thread in Destroy may delete the acceptor as soon as this is set, so nothing may
        // touch self after it succeeds.
        self->m_shutdownDone.Set();
    } catch (...) {
        nw_log_error(__FILE__, __LINE__, "NW::NWAcceptor::_ShutdownCallback", "Unexcepted error occurred!");
        self->m_level = kLevelStop;
    }
}

}  // namespace NW
