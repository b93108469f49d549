#pragma once
// The process's table of open media files, keyed by path: concurrent requests for one path
// share one descriptor, which closes with the last request that uses it.
#include <memory>
#include <string>

namespace HTTP {

class HTTPFile;
class HTTPFileHandler;

class HTTPFileTable {
public:
    // The open file of the path with the handler in its list; the handler is told at once that
    // the file is ready. The path's descriptor, which the request opened, becomes the file's, or
    // closes when the path is open already. Null when the file cannot be read.
    static std::shared_ptr<HTTPFile> Open(const std::string& path, int fd, HTTPFileHandler* handler);
    // Takes the handler out of the file's list and drops the reference; the entry leaves the
    // table with the last one.
    static void Release(std::shared_ptr<HTTPFile>& file, HTTPFileHandler* handler);
    // Paths open now (for tests and statistics).
    static size_t GetOpenCount();
};

} // namespace HTTP
