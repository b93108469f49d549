#pragma once
// A request handler in the HTTP server's filter list: the first filter whose Matches accepts a
// request's path gets the request and writes the answer through the connection. Every call runs
// on the connection's task.
#include <string>

#include "NWMP/NWNodeList.h"

namespace NW {
class NWBuffer;
class NWTask;
} // namespace NW

namespace HTTP {

class HTTPConn;
class HTTPMsg;

class HTTPFilter : public NW::NWNodeList::Node {
public:
    static constexpr size_t kMaxNameLength = 259;

    explicit HTTPFilter(const char* name) : m_name(std::string(name).substr(0, kMaxNameLength)) {}
    ~HTTPFilter() override = default;

    virtual bool Matches(const char* path) = 0;
    // 0 when the filter has taken the request, else a failure code (the connection then answers
    // the status the filter set on the request).
    virtual int Handle(HTTPMsg& request, NW::NWTask* task, HTTPConn* connection) = 0;
    // Request-body bytes after the head.
    virtual void OnBody(NW::NWBuffer& received, HTTPConn* connection) = 0;
    // A filter event that the filter posted to the connection (HTTPConn::PostFilterEvent).
    virtual void OnEvent(uint32_t argument, void* pointer, uint32_t value, HTTPConn* connection) = 0;
    // A buffer that the filter queued has been sent completely.
    virtual void OnSent(HTTPConn* connection) = 0;
    virtual void OnClosing(HTTPConn* connection) = 0;
    // The last call for the connection: the filter frees its context here.
    virtual void OnClose(HTTPConn* connection) = 0;

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

} // namespace HTTP
