#pragma once
// The HTTP filter that serves HLS playlists (".m3u8") and segments (".ts") from the media
// folders, whole or by byte range, under the connection's rate limit (HTTPFileSender).
#include <sys/stat.h>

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
    // A file found in a media folder: its path, its descriptor open for reading (-1: none found)
    // and what fstat told of it (the file's identity, size and modification time).
    struct Found {
        std::string path;
        int fd = -1;
        struct stat info {};
    };
    // The first media folder holding the path as a file, opened; none when no folder does, the
    // path climbs with "..", or a link leads out of the folder it was found in.
    Found FindFile(const std::string& path);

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
