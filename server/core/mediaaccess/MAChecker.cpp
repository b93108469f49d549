/*
 * Decides whether a player's token admits it to an application, and keeps the held tokens in step
 * with a media access service. The tokens sit in one process-wide store under
 * MediaAccessTokenLock, while m_lock guards a checker's connection and stop state. Commands from
 * the service reach OnCommand, which fills the store through LoadTokens and UpsertToken;
 * CheckToken reads it and counts uses. A periodic tick drops expired tokens and dials again after
 * a loss. Init must succeed before Start, since Start's event resets the timer that Init creates.
 */
#include "MAChecker.h"

#include <strings.h>

#include <exception>
#include <map>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "IRDConnOut.h"
#include "IRDConnector.h"
#include "IRDFByteArray.h"
#include "IRDFScalars.h"
#include "IRDMCmd.h"
#include "IRDStatus.h"

using namespace NW;

namespace RTMP {

namespace {

// The map and the list hold the same records, and the map entry decides which are found. A record
// must enter and leave both together, as UpsertToken and Erase do.
struct TokenStore {
    bool enabled = false;
    std::map<std::string, TokenValue*> byToken;
    TNodeList<TokenValue> records;
};

// Guarded by MediaAccessTokenLock.
TokenStore& Store()
{
    static TokenStore* store = new TokenStore;
    return *store;
}

// Needs the token lock held and a valid iterator, which is dead afterwards. The record is unlinked
// from the list before the delete, or the list would keep a pointer to freed memory.
void Erase(TokenStore& store, std::map<std::string, TokenValue*>::iterator at)
{
    TokenValue* record = at->second;
    store.byToken.erase(at);
    record->Remove();
    delete record;
}

uint32_t Now() { return static_cast<uint32_t>(nw_time()); }

// Accepts either numeric type and leaves number untouched when it returns false. An integer is
// read as unsigned, so -1 becomes 4294967295.
bool NumberOf(const IRD::IRDFVar* value, double& number)
{
    if (const auto* d = dynamic_cast<const IRD::IRDFDouble*>(value)) {
        number = d->m_value;
        return true;
    }
    if (const auto* i = dynamic_cast<const IRD::IRDFInt*>(value)) {
        number = static_cast<uint32_t>(i->m_value);
        return true;
    }
    return false;
}

// Anything outside the 32-bit range, NaN included, becomes 0 and not the nearest limit; fractions
// are cut, so 59.9 gives 59.
uint32_t ToUInt32(double value) { return value >= 0 && value <= 4294967295.0 ? static_cast<uint32_t>(value) : 0; }

// Most significant byte first: 00 00 01 2C gives 300. The caller must make sure that four bytes
// are there. The inner uint8_t casts keep a byte such as 0xFF from being sign-extended.
uint32_t ReadU32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

} // namespace

NWMutex& MediaAccessTokenLock()
{
    static NWMutex* lock = new NWMutex;
    return *lock;
}

void MAChecker::SetEnabled(bool enabled)
{
    NWMutexLock hold(MediaAccessTokenLock());
    Store().enabled = enabled;
}

int MAChecker::CheckToken(const char* application, const char* token, size_t length)
{
    NWMutexLock hold(MediaAccessTokenLock());
    TokenStore& store = Store();
    // With checking off, everyone is admitted and no use is counted, whatever token is given.
    if (!store.enabled) return 0;
    if (token == nullptr || length != TokenValue::kTokenLength) return 25;
    auto found = store.byToken.find(std::string(token, length));
    if (found == store.byToken.end()) return 25;
    TokenValue* record = found->second;
    // "*" admits to any application; other names are compared without regard to case.
    if (record->application != "*" && strcasecmp(record->application.c_str(), application) != 0) return 25;
    // The use that reaches the limit is still admitted. A used-up token stays held until it
    // expires: the service, which does not count uses, sends it again after a reconnection.
    if (record->uses >= record->limit) return 25;
    ++record->uses;
    return 0;
}

void MAChecker::UpsertToken(const TokenValue& given, uint32_t now, bool keepUses)
{
    NWMutexLock hold(MediaAccessTokenLock());
    TokenStore& store = Store();
    // A reference to the map's own slot: an unknown token gets a null entry here, which the next
    // lines fill under the same lock, so no other holder of the lock sees it null.
    TokenValue*& record = store.byToken[given.token];
    if (record == nullptr) {
        record = new TokenValue;
        record->token = given.token;
        store.records.AddTail(record);
        // A new record has no uses to keep, so its count is set to 0 below even when the caller
        // asked to keep it.
        keepUses = false;
    }
    record->duration = given.duration;
    record->limit = given.limit;
    record->application = given.application.substr(0, TokenValue::kMaxApplication);
    record->created = now;
    if (!keepUses) record->uses = 0;
}

// Reads up to count records laid end to end: the token, the duration at offset 16, the limit at
// 20, the application's length at 24 and its text after the header. A record cut short ends the
// loop, and those before it stay loaded. Returns how many were stored, so records with duration 0
// are not counted.
uint32_t MAChecker::LoadTokens(const std::string& bytes, uint32_t count, uint32_t now)
{
    uint32_t loaded = 0;
    size_t at = 0;
    for (uint32_t read = 0; read < count && bytes.size() - at >= kWireHeaderSize; ++read) {
        size_t appLength = uint8_t(bytes[at + 24]);
        // Checked before anything is copied, so at never passes the end and the unsigned
        // subtraction in the loop condition cannot wrap.
        if (bytes.size() - at - kWireHeaderSize < appLength) break;
        TokenValue record;
        record.token = bytes.substr(at, TokenValue::kTokenLength);
        record.duration = ReadU32(bytes, at + 16);
        record.limit = ReadU32(bytes, at + 20);
        record.application = bytes.substr(at + kWireHeaderSize, appLength);
        at += kWireHeaderSize + appLength;
        if (record.duration == 0) {
            // Its lifetime is over at the service too (not yet swept there): loading it would admit
            // it again until the next expiry pass.
            NWMutexLock hold(MediaAccessTokenLock());
            TokenStore& store = Store();
            auto held = store.byToken.find(record.token);
            if (held != store.byToken.end()) Erase(store, held);
            continue;
        }
        // Keeps the uses already counted, so a list sent again after a reconnection does not give
        // a used-up token new admissions.
        UpsertToken(record, now, true);
        ++loaded;
    }
    return loaded;
}

uint32_t MAChecker::ExpireTokens(uint32_t now)
{
    NWMutexLock hold(MediaAccessTokenLock());
    TokenStore& store = Store();
    uint32_t removed = 0;
    for (auto it = store.byToken.begin(); it != store.byToken.end();) {
        // Taken before the erase, which invalidates it. For the test below, a token created at 100
        // with duration 50 is still held at 149 and goes at 150.
        auto next = std::next(it);
        // Without wrapping: a duration of 4294967295 never ends.
        if (uint64_t(now) >= uint64_t(it->second->created) + it->second->duration) {
            Erase(store, it);
            ++removed;
        }
        it = next;
    }
    return removed;
}

uint32_t MAChecker::TokenCount()
{
    NWMutexLock hold(MediaAccessTokenLock());
    return static_cast<uint32_t>(Store().byToken.size());
}

void MAChecker::ClearTokens()
{
    NWMutexLock hold(MediaAccessTokenLock());
    TokenStore& store = Store();
    while (!store.byToken.empty()) Erase(store, store.byToken.begin());
}

MAChecker::~MAChecker() { NWTimer::Release(&m_timer); }

int MAChecker::Init(NWTaskMgr* tasks, NWTimerMgr* timers)
{
    int result = AttachWithCloseHandler(tasks, _ShutdownCB, this);
    if (result != 0) return result;
    GetTask()->SetName("MAChecker", this);
    m_timer = new NWTimer;
    // Created stopped; the start event sets the period. If this fails, the timer and the
    // attachment are undone, so a failed Init leaves no callback pointing at the checker.
    result = m_timer->Start(timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), _TimerCB, this);
    if (result != 0) {
        NWTimer::Release(&m_timer);
        Detach();
    }
    return result;
}

void MAChecker::Configure(bool enabled, const std::string& address, uint16_t port, const std::string& token)
{
    SetEnabled(enabled);
    NWMutexLock hold(m_lock);
    m_enabled = enabled;
    m_address = address.substr(0, kMaxAddressLength);
    m_port = port;
    m_token = token.substr(0, kMaxTokenLength);
    if (enabled && m_token.empty())
        nw_log_error(__FILE__, __LINE__, "RTMP::MAChecker::Configure",
                     "MediaAccessServerToken is empty: the core server does not connect to the media access "
                     "service and admits players only with tokens it holds");
}

void MAChecker::Start() { PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr); }

void MAChecker::Stop()
{
    // Waits only when the event was posted, since otherwise nothing would set m_stopped. The wait
    // ends in _ShutdownCB, so calling this from the checker's own task would block the shutdown it
    // waits for.
    if (PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr) == 0) m_stopped.Wait();
}

bool MAChecker::IsConnected()
{
    NWMutexLock hold(m_lock);
    return m_connected;
}

int MAChecker::ConnectLocked()
{
    // 25 when disabled, without a token, already holding a connection or stopping. The connection
    // test keeps the start event, the tick and a lost connection from dialling twice.
    if (!m_enabled || m_token.empty() || m_connection != nullptr || m_target == 0) return 25;
    int result = 0;
    m_connection = IRD::IRDConnector::Dial(this, m_address, m_port, 0, result);
    return result;
}

bool MAChecker::_EventProc(NWEvent* event)
{
    {
        NWMutexLock hold(m_lock);
        try {
            switch (event->type >> 16) {
            case kEvStart: {
                m_state = 1;
                ConnectLocked();
                uint64_t period = 0;
                nw_time_make(&period, kTickMs / 1000, 0);
                m_timer->Reset(NWTimer::kPeriodic, nullptr, &period, false);
                break;
            }
            case kEvStop: m_target = 0; break;
            case kEvStep: break;
            default: nw_event_invoke(event); break;
            }
        } catch (const std::exception&) {
            nw_log_error(__FILE__, __LINE__, "RTMP::MAChecker::_EventProc", "Unexcepted error occurred!");
            m_target = 0;
        }
        // Runs after each event, so a stop request, a closed connection and a caught exception all
        // go through the same shutdown step.
        StepLocked();
    }
    return true;
}

// Moves the shutdown on as far as it can, with m_lock held. It stops the timer and closes an open
// connection, then returns; OnClosed posts kEvStep, and the next pass finds no connection,
// releases the timer and detaches. m_detached makes later passes do nothing.
void MAChecker::StepLocked()
{
    if (m_target != 0 || m_detached) return;
    if (m_state == 1) {
        if (m_timer != nullptr) m_timer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
        if (m_connection != nullptr) {
            // OnClosed comes back here.
            m_connection->Close();
            return;
        }
        m_state = 0;
    }
    // The timer goes before the task it posts to.
    NWTimer::Release(&m_timer);
    m_detached = true;
    Detach();
}

void MAChecker::_ShutdownCB(NWTask*, NWIOContext* record)
{
    MAChecker* self = static_cast<MAChecker*>(record->m_context);
    record->Free();
    // The last thing touched: Stop's caller may delete the checker once it is set.
    self->m_stopped.Set();
}

void MAChecker::_TimerCB(NWTask*, NWIOContext* record)
{
    MAChecker* self = static_cast<MAChecker*>(record->m_context);
    record->Free();
    try {
        self->OnTick();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::MAChecker::_EventProc", "Unexcepted error occurred!");
    }
}

void MAChecker::OnTick()
{
    {
        NWMutexLock hold(m_lock);
        if (m_target == 0) return;
        // Ticks count only while enabled and without a connection, as the increment comes last in
        // the test. From 0, the first such tick waits and the second dials.
        if (m_enabled && m_connection == nullptr && ++m_ticks >= 2) {
            m_ticks = 0;
            ConnectLocked();
        }
    }
    ExpireTokens(Now());
}

int MAChecker::OnStatus(uint32_t kind, uint32_t, uint32_t)
{
    NWMutexLock hold(m_lock);
    if (kind == kConnected) {
        m_connected = true;
    } else if (kind == kConnectionLost) {
        m_connected = false;
        m_connection = nullptr;
        if (m_state == 1) ConnectLocked();
    }
    return 0;
}

void MAChecker::OnConnected(IRD::IRDConnBase* connection)
{
    IRD::IRDMCmd command;
    command.SetName("000");
    command.SetTransactionId(1);
    {
        NWMutexLock hold(m_lock);
        // Only the copy of the token needs the lock; the send happens after it is released.
        command.AddCommandString("006", m_token);
    }
    connection->Send(command);
}

void MAChecker::OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase*)
{
    std::string name = command.GetName();
    uint32_t now = Now();
    if (name == "_result") {
        // Connected means accepted by the service, not merely that the link is up, so the flag is
        // set here and not in OnConnected.
        if (command.GetArgText("001") == IRD::kConnectSuccess) OnStatus(kConnected, 0, 0);
    } else if (name == "_error") {
        nw_log_error(__FILE__, __LINE__, "RTMP::MAChecker::OnCommand", "The media access service refused this server (%s)",
                     command.GetArgText("001").c_str());
    } else if (name == "005") {
        double count = 0;
        const auto* records = dynamic_cast<const IRD::IRDFByteArray*>(command.GetArgMember("006"));
        if (NumberOf(command.GetArgMember("007"), count) && count != 0 && records != nullptr)
            LoadTokens(records->Bytes(), ToUInt32(count), now);
    } else if (name == "008") {
        double duration = 0, limit = 0;
        if (!NumberOf(command.GetArgMember("009"), duration) || duration == 0) return;
        TokenValue record;
        record.token = command.GetArgText("006").substr(0, TokenValue::kTokenLength);
        record.duration = ToUInt32(duration);
        // A missing or non-numeric limit means no limit, while a number out of range becomes 0 and
        // admits nobody.
        record.limit = NumberOf(command.GetArgMember("010"), limit) ? ToUInt32(limit) : TokenValue::kUnlimited;
        record.application = command.GetArgText("011");
        // Unlike the list above, a token sent singly starts its uses again at 0.
        UpsertToken(record, now, false);
    }
}

void MAChecker::OnClosed(IRD::IRDConnBase* connection)
{
    NWMutexLock hold(m_lock);
    // A late close of an earlier connection must not clear the one now in use.
    if (connection != m_connection) return;
    m_connected = false;
    m_connection = nullptr;
    // The stop goes on on the checker's own task.
    if (m_target == 0) PostEvent(kEvStep << 16, nullptr, 0, 0, nullptr);
}

} // namespace RTMP
