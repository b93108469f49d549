#include "HTTPFileStreamer.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWTime.h"

#include "HTTPConn.h"
#include "HTTPFSCtx.h"
#include "HTTPVocabulary.h"
#include "MimeTable.h"

using namespace NW;

namespace HTTP {

namespace {

bool EndsWithNoCase(const char* text, size_t length, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return length >= n && strcasecmp(text + length - n, suffix) == 0;
}

// Either separator: the folders may hold Windows-style texts.
bool ClimbsOut(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// The path opened below the folder, every link resolved inside it (the folder itself is opened
// each time, so a folder link moved elsewhere is followed). A link that is absolute or climbs out
// is followed only when its target still lies inside the folder; -2 when it does not.
int OpenInFolder(const char* folder, const std::string& candidate, const char* relative)
{
    int root = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    int fd = nw_open_beneath(root, relative);
    int error = errno;
    close(root);
    if (fd >= 0 || error != EXDEV) return fd;
    if (!nw_real_path_within(candidate.c_str(), folder)) return -2;
    return open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
}

HTTPFSCtx* ContextOf(HTTPConn* connection) { return static_cast<HTTPFSCtx*>(connection->GetContext()); }

} // namespace

void HTTPFileStreamer::SetFolderEnumerator(FolderEnumerator enumerator)
{
    NWMutexLock hold(m_lock);
    m_enumerator = enumerator;
}

bool HTTPFileStreamer::Matches(const char* path)
{
    size_t length = std::strlen(path);
    return length > 4 && (EndsWithNoCase(path, length, ".ts") || EndsWithNoCase(path, length, ".m3u8"));
}

HTTPFileStreamer::Found HTTPFileStreamer::FindFile(const std::string& path)
{
    FolderEnumerator enumerator;
    {
        // The search itself runs unlocked: the enumerator guards its folders.
        NWMutexLock hold(m_lock);
        enumerator = m_enumerator;
    }
    if (enumerator == nullptr || ClimbsOut(path)) return {};
    size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) return {};
    const char* relative = path.c_str() + start;
    for (uint32_t i = 0;; ++i) {
        const char* folder = enumerator(i);
        if (folder == nullptr || folder[0] == '\0') return {};
        std::string candidate(folder);
        while (!candidate.empty() && (candidate.back() == '/' || candidate.back() == '\\')) candidate.pop_back();
        candidate += path;
        // A link that leads out of the folder finds nothing.
        int fd = OpenInFolder(folder, candidate, relative);
        if (fd == -2) return {};
        if (fd < 0) continue;
        Found found{candidate, fd, {}};
        if (fstat(fd, &found.info) == 0 && !S_ISDIR(found.info.st_mode)) return found;
        close(fd);
    }
}

int HTTPFileStreamer::Handle(HTTPMsg& request, NWTask*, HTTPConn* connection)
{
    Found found = FindFile(request.GetPath());
    if (found.fd < 0) {
        request.SetStatus(kStatusNotFound, true);
        return 38;
    }
    try {
        auto* context = new HTTPFSCtx(connection, found, request.GetRange());
        connection->SetContext(context);
    } catch (const std::exception&) {
        close(found.fd);
        request.SetStatus(kStatusInternalError, true);
        return 1;
    }
    connection->PostFilterEvent(HTTPFSCtx::kEvSendHeaders, nullptr, 0);
    return 0;
}

void HTTPFileStreamer::OnBody(NWBuffer& received, HTTPConn*) { received.Reset(1); }

void HTTPFileStreamer::OnEvent(uint32_t argument, void*, uint32_t, HTTPConn* connection)
{
    HTTPFSCtx* context = ContextOf(connection);
    if (context == nullptr) return;
    if (argument == HTTPFSCtx::kEvSendHeaders) SendHeaders(*context);
    else if (argument == HTTPFSCtx::kEvFileReady) context->m_sender.OnFileReady();
}

void HTTPFileStreamer::SendHeaders(HTTPFSCtx& context)
{
    HTTPConn* connection = context.m_connection;
    HTTPMsg& answer = connection->Request();
    // The size and time are those of the descriptor the search opened, which the sender reads
    // (or, when the file cannot be read, the head alone describes).
    const struct stat& info = context.m_info;
    bool opened = context.m_sender.Open(context.m_path, context.TakeDescriptor(), info);
    uint64_t stamp = static_cast<uint64_t>(std::max<off_t>(0, info.st_size));
    int64_t modified = static_cast<int64_t>(info.st_mtim.tv_sec);
    int64_t size = static_cast<int64_t>(stamp);
    const HTTPRange& range = context.m_range;
    int64_t first = 0;
    int64_t length = size;
    uint32_t kind = kStatusOK;
    if (range.present) {
        if (range.suffix) {
            length = std::min(range.last, size);
            first = size - length;
        } else {
            first = range.first;
            int64_t last = range.last < 0 ? size - 1 : std::min(range.last, size - 1);
            length = last - first + 1;
        }
        kind = !range.malformed && first < size && length > 0 ? kStatusPartialContent : kStatusRangeNotSatisfiable;
    }
    int64_t now = nw_time();
    answer.SetStatus(kind, true);
    answer.WriteStatusLine();
    answer.WriteHeader(HTTPConn::kServerHeader, nullptr);
    answer.WriteDateHeader("Date", now);
    if (kind == kStatusRangeNotSatisfiable) {
        char text[64];
        std::snprintf(text, sizeof text, "bytes */%lld", static_cast<long long>(size));
        answer.WriteHeader("Content-Range", text);
        answer.WriteNumberHeader("Content-Length", 0);
        length = 0;
    } else {
        answer.WriteHeader("Content-Type", MimeTypeOf(context.m_path.c_str()).c_str());
        answer.WriteNumberHeader("Content-Length", length);
        answer.WriteDateHeader("Expires", now);
        answer.WriteDateHeader("Last-Modified", modified);
        answer.WriteHeader("Pragma: no-cache", nullptr);
        answer.WriteHeader("Cache-Control: no-cache", nullptr);
    }
    // Every answer closes its connection.
    answer.WriteHeader("Connection: close", nullptr);
    if (kind == kStatusPartialContent) {
        char text[96];
        std::snprintf(text, sizeof text, "bytes %lld-%lld/%lld", static_cast<long long>(first),
                      static_cast<long long>(first + length - 1), static_cast<long long>(size));
        answer.WriteHeader("Content-Range", text);
    } else if (kind == kStatusOK) {
        answer.WriteHeader("Accept-Ranges: bytes", nullptr);
    }
    answer.EndHeaders();
    context.m_remaining = static_cast<uint64_t>(length);
    // The head leaves with the body's first bytes.
    if (length > 0 && opened) {
        context.m_state = HTTPFSCtx::kSendingBody;
        context.m_sender.Start(static_cast<uint64_t>(first), context.m_remaining, stamp, answer.Response());
        return;
    }
    context.m_sender.Stop();
    // Nothing to send after the head (an empty file or range, or a refused range), or a file that
    // can no longer be opened: the head alone, then the close.
    context.m_state = HTTPFSCtx::kHeadQueued;
    connection->Send(answer.Response());
    context.m_remaining = 0;
}

void HTTPFileStreamer::OnSent(HTTPConn* connection)
{
    HTTPFSCtx* context = ContextOf(connection);
    if (context == nullptr) return;
    if (context->m_state == HTTPFSCtx::kHeadQueued) {
        connection->Finish();
        return;
    }
    context->m_sender.OnPieceSent();
}

void HTTPFileStreamer::OnClosing(HTTPConn* connection)
{
    if (HTTPFSCtx* context = ContextOf(connection)) context->m_sender.Stop();
}

void HTTPFileStreamer::OnClose(HTTPConn* connection)
{
    delete static_cast<HTTPFSCtx*>(connection->SetContext(nullptr));
}

} // namespace HTTP
