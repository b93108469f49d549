#pragma once
// The HTTP filter that serves HLS playlists (".m3u8") and segments (".ts") from the media
// folders, whole or by byte range, under the connection's rate limit (HTTPFileSender).
#include <cstdint>
#include <string>

#include "NWMP/NWMutex.h"

#include "HTTPFilter.h"

namespace HTTP {

class HTTPFSCtx;

class HTTPFileStreamer : public HTTPFilter {
public:
    // Media folder number index, or null (or an empty text) past the last.
    using FolderEnumerator = const char* (*)(uint32_t index);

    HTTPFileStreamer() : HTTPFilter("") {}

    void SetFolderEnumerator(FolderEnumerator enumerator);
    // The first media folder holding the path as a file; empty when none does or the path climbs
    // with "..".
    std::string FindFile(const std::string& path);

    bool Matches(const char* path) override;
    int Handle(HTTPMsg& request, NW::NWTask* task, HTTPConn* connection) override;
    void OnBody(NW::NWBuffer& received, HTTPConn* connection) override;
    void OnEvent(uint32_t argument, void* pointer, uint32_t value, HTTPConn* connection) override;
    void OnSent(HTTPConn* connection) override;
    void OnClosing(HTTPConn* connection) override;
    void OnClose(HTTPConn* connection) override;

private:
    void SendHeaders(HTTPFSCtx& context);

    NW::NWMutex m_lock;
    FolderEnumerator m_enumerator = nullptr;
};

} // namespace HTTP
