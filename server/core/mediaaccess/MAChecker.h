#pragma once
// The core server's media-access checker: an IRD client of the media access service that
// authenticates with the service token, keeps a copy of every live token the service pushes, and
// tells the RTMP connect handler whether a token admits a connection to an application. Tokens
// expire here on a 10-second timer, which also connects again every 20 seconds while no
// connection exists.
#include <cstdint>
#include <string>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWSysEvent.h"

#include "IRDResponder.h"
#include "TokenValue.h"

namespace NW {
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;
} // namespace NW

namespace IRD {
class IRDConnOut;
}

namespace RTMP {

// Guards the process's token store and its enabled flag.
NW::NWMutex& MediaAccessTokenLock();

class MAChecker : public NW::NWEventFactory, public IRD::IRDResponder {
public:
    enum Event : uint32_t { kEvStart = 1, kEvStop = 2, kEvStep = 3 };
    static constexpr uint32_t kTickMs = 10000;
    static constexpr size_t kMaxAddressLength = 63;
    static constexpr size_t kMaxTokenLength = 259;
    // Token, duration, limit and the application's length byte.
    static constexpr uint32_t kWireHeaderSize = 25;

    MAChecker() = default;
    ~MAChecker() override;

    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers);
    // An empty service token leaves the checker unconnected (logged): only tokens held admit.
    void Configure(bool enabled, const std::string& address, uint16_t port, const std::string& token);
    void Start();
    // Returns once the checker has stopped; no handler call runs afterwards.
    void Stop();

    // The token store, process-wide. 0 admits, 25 refuses.
    static int CheckToken(const char* application, const char* token, size_t length);
    // Records from the service's byte array, at most count; the ones read are upserted, except
    // those with no lifetime left, which are dropped. Returns how many were upserted.
    static uint32_t LoadTokens(const std::string& bytes, uint32_t count, uint32_t now);
    // A pushed token ("008"): known ones get the new values, their uses back to 0 and a new
    // lifetime from now. A token list ("005") only fills in what changed and keeps the uses, so
    // that a reconnection gives no used token new uses.
    static void UpsertToken(const TokenValue& record, uint32_t now, bool keepUses);
    static uint32_t ExpireTokens(uint32_t now);
    static uint32_t TokenCount();
    static void SetEnabled(bool enabled);
    // Empties the store (tests).
    static void ClearTokens();

    int OnStatus(uint32_t kind, uint32_t value, uint32_t extra) override;
    int OnConnectResult(int code) override { return code; }
    void OnConnected(IRD::IRDConnBase* connection) override;
    void OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection) override;
    void OnClosed(IRD::IRDConnBase* connection) override;

    bool IsConnected();

protected:
    bool _EventProc(NW::NWEvent* event) override;

private:
    // Lock held.
    int ConnectLocked();
    void OnTick();
    // On the checker's task: once stopping and without a connection, it detaches; the task's
    // shutdown callback then releases Stop.
    void StepLocked();
    static void _ShutdownCB(NW::NWTask* task, NW::NWIOContext* record);
    static void _TimerCB(NW::NWTask* task, NW::NWIOContext* record);

    NW::NWMutex m_lock;
    NW::NWTimer* m_timer = nullptr;
    IRD::IRDConnOut* m_connection = nullptr;
    bool m_connected = false;
    bool m_enabled = false;
    int32_t m_state = 0;
    int32_t m_target = 3;
    bool m_detached = false;
    std::string m_address;
    uint16_t m_port = 0;
    std::string m_token;
    uint32_t m_ticks = 0;
    NW::NWSysEvent m_stopped;
};

} // namespace RTMP
