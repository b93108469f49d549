#pragma once
// The media access service's application object: its own runtime, the HTTP server with the
// token filter, and the timer of the expiry passes over the token table.
#include <cstdint>
#include <memory>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWRuntime.h"

#include "GetTokenFilter.h"
#include "TokenSyncServer.h"

namespace HTTP {
class HTTPServer;
}

namespace NW {
class NWSemaphore;
class NWTimer;
} // namespace NW

class MediaAccessServer : public NW::NWEventFactory {
public:
    enum Event : uint32_t { kEvArmExpiry = 0, kEvNone = 2 };
    static constexpr uint32_t kExpiryPeriodMs = 10000;
    // Bytes per second of each direction, in total and per connection.
    static constexpr uint64_t kSpeedLimit = 1024000;
    static constexpr uint32_t kNoLimit = 0x10000000; // seconds, for a configured time of 0

    MediaAccessServer();
    ~MediaAccessServer() override;

    // The service body: starts, applies the limits and runs until the semaphore is released.
    // 0, or the failing start step's code.
    static int RunService(NW::NWSemaphore& stop);

    // Reads the preferences and creates the runtime, the HTTP server, the filter and the timer;
    // nothing listens yet. 0 or the failing step's code, with the earlier steps undone.
    int Start();
    // Limits and listening port of the HTTP server; arms the expiry timer. 0, or the code of the
    // listener's start.
    int ApplyLimits();
    HTTP::HTTPServer* GetHttpServer() const { return m_http.get(); }
    TokenSyncServer* GetTokenSyncServer() const { return m_sync.get(); }

protected:
    bool _EventProc(NW::NWEvent* event) override;

private:
    struct Runtime : NW::NWRuntime {
        ~Runtime() { Stop(); }
    };

    void Shutdown();
    static void OnExpiryTimer(NW::NWTask* task, NW::NWIOContext* record);

    NW::NWMutex m_lock;
    GetTokenFilter m_filter{m_lock};
    Runtime m_runtime;
    std::unique_ptr<HTTP::HTTPServer> m_http;
    std::unique_ptr<TokenSyncServer> m_sync;
    NW::NWTimer* m_expiryTimer = nullptr;
};
