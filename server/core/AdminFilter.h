#pragma once
// The /admin interface of the core server: lists the RTMP connections with their statistics,
// closes one, finds one by its user data, and passes speed changes on, as JSON over HTTP. The
// caller needs the admin token (or, while none is set, a loopback address).
#include "NWMP/NWMutex.h"

#include "HTTPFilter.h"

namespace NW {
class NWConnStatsMgr;
}

namespace HTTP {

class AdminFilter : public HTTPFilter {
public:
    AdminFilter() : HTTPFilter("/admin") {}

    void SetConnMgr(NW::NWConnStatsMgr* stats);

    bool Matches(const char* path) override;
    int Handle(HTTPMsg& request, NW::NWTask* task, HTTPConn* connection) override;
    void OnBody(NW::NWBuffer& received, HTTPConn* connection) override;
    void OnEvent(uint32_t argument, void* pointer, uint32_t value, HTTPConn* connection) override;
    void OnSent(HTTPConn* connection) override;
    void OnClosing(HTTPConn*) override {}
    void OnClose(HTTPConn* connection) override;

private:
    NW::NWMutex m_lock;
    NW::NWConnStatsMgr* m_stats = nullptr;
};

} // namespace HTTP
