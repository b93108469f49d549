#include "HTTPFile.h"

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

bool HTTPFile::Open(const std::string& path)
{
    NW::NWFileIOManager* manager = FLVUtils::FileIOManager();
    if (manager == nullptr) return false;
    auto* file = new NW::NWAsyncFile;
    if (file->Open(manager, path.c_str(), NW::NWAsyncFile::kReadOnly) != 0) {
        NW::NWAsyncFile::Release(&file);
        return false;
    }
    m_file = file;
    // Blocks of the first piece's size: the rest of an answer goes from the page cache.
    m_reader = std::make_shared<NW::NWBlockReader>(file, HTTPFileSender::kFirstPiece);
    m_path = path;
    m_size = file->GetSize();
    return true;
}

} // namespace HTTP
