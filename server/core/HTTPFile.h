#pragma once
// One open media file shared by every request for its path, and the interface through which
// the file tells a waiting request that it is ready.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace NW {
class NWAsyncFile;
class NWBlockReader;
}

namespace HTTP {

class HTTPFileHandler : public NW::NWNodeList::Node {
public:
    ~HTTPFileHandler() override = default;
    // Called under the file table's lock, on any thread: the handler posts to its own task.
    virtual void OnFileReady() = 0;
};

class HTTPFile {
public:
    HTTPFile() = default;
    ~HTTPFile();
    HTTPFile(const HTTPFile&) = delete;
    HTTPFile& operator=(const HTTPFile&) = delete;

    // Takes the path's descriptor, open for reading, whose fstat info is; false (the descriptor
    // closed) without the means to read it.
    bool Open(const std::string& path, int fd, const struct stat& info);
    // Whether the file is the one the fstat describes (same device and inode).
    bool Is(const struct stat& info) const { return info.st_dev == m_device && info.st_ino == m_inode; }
    NW::NWAsyncFile* GetFile() const { return m_file; }
    // The file's shared block reads, for the bytes that go through memory.
    NW::NWBlockReader* GetReader() const { return m_reader.get(); }
    const std::string& GetPath() const { return m_path; }

    // The handlers waiting for or reading the file; guarded by the file table's lock.
    NW::TNodeList<HTTPFileHandler>& Handlers() { return m_handlers; }

private:
    NW::NWAsyncFile* m_file = nullptr;
    std::shared_ptr<NW::NWBlockReader> m_reader;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    NW::TNodeList<HTTPFileHandler> m_handlers;
};

} // namespace HTTP
