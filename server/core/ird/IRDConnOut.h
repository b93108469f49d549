#pragma once
// An IRD client connection: connects to a dotted IPv4 address (trying again, with a pause that
// grows up to 10 s, while the target refuses or cannot be reached), runs the client handshake,
// tells its handler, and sends "close" before it closes on request.
#include <atomic>
#include <cstdint>
#include <string>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWSockAddr.h"

#include "IRDConnBase.h"

namespace NW {
class NWIOManager;
class NWTimer;
class NWTimerMgr;
} // namespace NW

namespace IRD {

class IRDConnOut : public IRDConnBase, public NW::NWPooled<IRDConnOut, 16> {
public:
    enum OwnEvent : uint32_t { kEvConnect = 8, kEvSend = 12 };
    static constexpr uint32_t kFirstRetryMs = 250;
    static constexpr uint32_t kMaxRetryMs = 10000;

    explicit IRDConnOut(IRDConnMgrBase* manager) : IRDConnBase(manager) {}
    ~IRDConnOut() override;

    // What a new socket for a retry is opened on, and the retry timer's manager.
    void SetRuntime(NW::NWIOManager* ioManager, NW::NWTimerMgr* timers);
    // 0, or 25 (with an error line naming the text) when it is not an address of the family.
    int Connect(const std::string& address, uint16_t port, bool ipv6);
    // The first connect waits this long (set before Connect; a handler that reconnects after a
    // close paces itself with it).
    void SetConnectDelay(uint32_t milliseconds) { m_connectDelayMs = milliseconds; }
    // Sends the command "close" with transaction id 0, then closes.
    void Close() override;
    // Connect attempts made so far (the first one included).
    uint32_t GetConnectTries() const { return m_tries.load(); }

protected:
    const char* ClassName() const override { return "IRD::IRDConnOut"; }
    uint32_t SendEventType() const override { return kEvSend; }
    void OnStarted() override {}
    void OnIdleLimit() override { RequestClose(); }
    bool OnOwnEvent(uint32_t type, NW::NWEvent* event) override;
    void OnHandshakeReceived() override;
    void OnHandshakeSent() override;
    bool ChecksAddressMessages() const override { return false; }
    bool HasPendingConnect() const override { return m_connectPending; }
    void CancelConnect() override;
    void OnStopping() override;

private:
    enum HandshakeStep : uint32_t { kSendC0C1 = 1, kRecvS0 = 2, kRecvS1S2 = 3, kSendC2 = 4 };

    void IssueConnect();
    void OnConnectDone(int result);
    void ScheduleRetry(int result);
    void ArmRetryTimer(uint32_t milliseconds);
    void OnRetryTimer();
    static void _ConnectDoneCallback(NW::NWTask* task, NW::NWIOContext* record);
    static void _RetryTimerCB(NW::NWTask* task, NW::NWIOContext* record);
    static void DeleteAddress(NW::NWEvent* event);

    NW::NWIOManager* m_ioManager = nullptr;
    NW::NWTimerMgr* m_timers = nullptr;
    NW::NWTimer* m_retryTimer = nullptr;
    NW::NWSockAddr m_peer{};
    bool m_connectPending = false;
    bool m_connectCancelled = false;
    uint32_t m_sendStep = 0;
    uint32_t m_retryMs = kFirstRetryMs;
    uint32_t m_connectDelayMs = 0;
    std::atomic<uint32_t> m_tries{0};
};

} // namespace IRD
