#include "HTTPFile.h"

#include <unistd.h>

#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWBlockReader.h"

#include "FLVFileIO.h"
#include "HTTPFileSender.h"

namespace HTTP {

HTTPFile::~HTTPFile()
{
    while (!m_handlers.IsEmpty()) m_handlers.RemoveHead();
    NW::NWAsyncFile::Release(&m_file);
}

bool HTTPFile::Open(const std::string& path, int fd, const struct stat& info)
{
    NW::NWFileIOManager* manager = FLVUtils::FileIOManager();
    if (manager == nullptr) {
        close(fd);
        return false;
    }
    auto* file = new NW::NWAsyncFile;
    file->Adopt(manager, fd, NW::NWAsyncFile::kReadOnly);
    m_file = file;
    // Blocks of the first piece's size: the rest of an answer goes from the page cache.
    m_reader = std::make_shared<NW::NWBlockReader>(file, HTTPFileSender::kFirstPiece);
    m_path = path;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return true;
}

} // namespace HTTP
