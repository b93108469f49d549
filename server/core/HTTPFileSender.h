#pragma once
// Sends one request's bytes of a shared open file: the answer's head and the body's first bytes
// in one piece read into memory, then the rest in pieces of up to 4 MiB that go from the page
// cache to the socket once they are loaded, one piece at a time. Runs on the connection's task,
// which it keeps open until its last file request has come back.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWBlockReader.h"
#include "NWMP/NWBuffer.h"

namespace HTTP {

class HTTPConn;
class HTTPFile;
class HTTPFileHandler;

class HTTPFileSender {
public:
    // The head and the body's first bytes leave together in at most this many bytes: one buffer
    // block, so that a playlist is one send while a segment's bytes go through memory no more
    // than needed (every block is filled when made and when freed).
    static constexpr uint32_t kFirstPiece = NW::NWBuffer::kBlockSize;
    // A segment's rest in one piece: one load and one send request per answer.
    static constexpr uint32_t kPieceSize = 4 * 1024 * 1024;

    HTTPFileSender(HTTPConn* connection, HTTPFileHandler* handler);
    ~HTTPFileSender();
    HTTPFileSender(const HTTPFileSender&) = delete;
    HTTPFileSender& operator=(const HTTPFileSender&) = delete;

    // Opens the shared file from the path's descriptor, which it takes, and the descriptor's
    // fstat, which the first piece's read goes by; false when the file cannot be read.
    bool Open(const std::string& path, int fd, const struct stat& info);
    // Sends length bytes from the offset of a file of that size after the head, whose bytes it takes.
    void Start(uint64_t offset, uint64_t length, uint64_t size, NW::NWBuffer& head);
    // The file is open: reads the first piece, limited to the file's size.
    void OnFileReady();
    // The last piece has been sent: loads the next one.
    void OnPieceSent();
    uint32_t GetLastPiece() const { return m_lastPiece; }
    // Cancels the file request in flight and gives up the file and the task once it is back.
    void Stop();

private:
    void Issue(int result);
    void Release();
    static void _DoneCallback(NW::NWTask* task, NW::NWIOContext* record);
    void OnDone(int result, uint32_t bytes);

    HTTPConn* m_connection;
    HTTPFileHandler* m_handler;
    NW::NWTask* m_task = nullptr;
    std::shared_ptr<HTTPFile> m_file;
    bool m_stopping = false;
    uint32_t m_requestsInFlight = 0;
    uint64_t m_offset = 0;
    uint64_t m_toRead = 0;
    uint64_t m_size = 0;
    // The open file's stamp as the head gives it, which the first piece's read goes by.
    NW::NWBlockReader::Stamp m_stamp{-1, 0};
    uint32_t m_lastPiece = 0;
    // The head, then the body's first bytes read after it.
    NW::NWBuffer m_first;
    NW::NWFileIOContext m_request;
};

} // namespace HTTP
