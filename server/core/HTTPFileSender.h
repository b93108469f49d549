#pragma once
// Reads one request's bytes of a shared open file in pieces of 64 KiB, one read in flight, each
// piece handed to the connection before the next is read. Runs on the connection's task, which
// it keeps open until its last read has come back.
#include <cstdint>
#include <memory>
#include <string>

#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWBuffer.h"

namespace HTTP {

class HTTPConn;
class HTTPFile;
class HTTPFileHandler;

class HTTPFileSender {
public:
    static constexpr uint32_t kPieceSize = 65536;

    HTTPFileSender(HTTPConn* connection, HTTPFileHandler* handler);
    ~HTTPFileSender();
    HTTPFileSender(const HTTPFileSender&) = delete;
    HTTPFileSender& operator=(const HTTPFileSender&) = delete;

    // Opens the shared file for length bytes from the offset; false when it cannot be opened.
    bool Open(const std::string& path, uint64_t offset, uint64_t length);
    // The file is open: reads the first piece, limited to the file's size.
    void OnFileReady();
    // The last piece has been sent: reads the next one.
    void OnPieceSent();
    uint32_t GetLastPiece() const { return m_lastPiece; }
    // Cancels the read in flight and gives up the file and the task once it is back.
    void Stop();

private:
    void Read();
    void Release();
    static void _ReadDoneCallback(NW::NWTask* task, NW::NWIOContext* record);
    void OnReadDone(int result, uint32_t bytes);

    HTTPConn* m_connection;
    HTTPFileHandler* m_handler;
    NW::NWTask* m_task = nullptr;
    std::shared_ptr<HTTPFile> m_file;
    bool m_stopping = false;
    uint32_t m_readsInFlight = 0;
    uint64_t m_offset = 0;
    uint64_t m_toRead = 0;
    uint32_t m_lastPiece = 0;
    NW::NWBuffer m_readBuffer;
    NW::NWFileIOContext m_read;
};

} // namespace HTTP
