#pragma once
// The process's table of open media files, keyed by path: concurrent requests for one path
// share one descriptor, which closes with the last request that uses it.
#include <sys/stat.h>

#include <memory>
#include <string>

namespace HTTP {

class HTTPFile;
class HTTPFileHandler;

class HTTPFileTable {
public:
    // The open file of the path with the handler in its list; the handler is told at once that
    // the file is ready. The path's descriptor, which the request opened (info is its fstat),
    // becomes the file's, or closes when the path's open file is that same file. A path whose open
    // file has been replaced (a playlist renamed over the old one) gets the new one, while the
    // requests that read the old file keep it. Null when the file cannot be read.
    static std::shared_ptr<HTTPFile> Open(const std::string& path, int fd, const struct stat& info,
                                          HTTPFileHandler* handler);
    // Takes the handler out of the file's list and drops the reference; the entry leaves the
    // table with the last one.
    static void Release(std::shared_ptr<HTTPFile>& file, HTTPFileHandler* handler);
    // Paths open now (for tests and statistics).
    static size_t GetOpenCount();
};

} // namespace HTTP
