/*
 * Sends a range of a shared file as a chain of single steps on the connection's task: a read
 * completes, its bytes are sent, and the sent notice starts the next load. Open joins the shared
 * file and Start sets the range, so both must come before OnFileReady issues the first read.
 * OnDone hands each finished piece to the connection and OnPieceSent moves the range on. The
 * request record and first buffer are members, so teardown waits for a request in flight.
 */
#include "HTTPFileSender.h"

#include <algorithm>

#include "NWMP/NWTask.h"

#include "HTTPConn.h"
#include "HTTPFile.h"
#include "HTTPFileTable.h"

using namespace NW;

namespace HTTP {

HTTPFileSender::HTTPFileSender(HTTPConn* connection, HTTPFileHandler* handler)
    : m_connection(connection), m_handler(handler), m_request(0, _DoneCallback, this)
{
    connection->GetTask()->AddRef(&m_task);
}

HTTPFileSender::~HTTPFileSender() { Release(); }

bool HTTPFileSender::Open(const std::string& path, int fd, const struct stat& info)
{
    m_stamp = {int64_t(info.st_size), int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    m_file = HTTPFileTable::Open(path, fd, info, m_handler);
    return m_file != nullptr;
}

void HTTPFileSender::Start(uint64_t offset, uint64_t length, uint64_t size, NWBuffer& head)
{
    m_offset = offset;
    m_toRead = length;
    m_size = size;
    head.MoveBlocksTo(m_first, UINT32_MAX);
}

void HTTPFileSender::OnFileReady()
{
    if (m_stopping || !m_file) return;
    uint64_t size = m_size;
    if (size <= m_offset || m_toRead == 0) {
        m_connection->Finish();
        return;
    }
    m_toRead = std::min(m_toRead, size - m_offset);
    // A head of 300 bytes leaves kFirstPiece - 300 for the body; a head that fills the block still
    // leaves 1, since a read of 0 bytes would look like a file cut short in OnDone.
    uint32_t room = kFirstPiece - std::min(kFirstPiece - 1, m_first.GetLength());
    uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(room, m_toRead));
    Issue(m_file->GetReader()->Read(&m_first, wanted, m_offset, m_task, &m_request, &m_stamp));
}

void HTTPFileSender::Issue(int result)
{
    // Results 0 and 53 both count as a request whose callback will lower the count again.
    if (result != 0 && result != 53) {
        m_connection->Finish();
        return;
    }
    ++m_requestsInFlight;
}

void HTTPFileSender::_DoneCallback(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<HTTPFileSender*>(record->m_context);
    self->OnDone(self->m_request.m_result, self->m_request.m_done);
}

void HTTPFileSender::OnDone(int result, uint32_t bytes)
{
    --m_requestsInFlight;
    if (m_stopping) {
        Release();
        return;
    }
    // A read error or a file that shrank ends the answer short: the client sees the cut.
    if (result != 0 || bytes == 0) {
        m_connection->Finish();
        return;
    }
    m_lastPiece = bytes;
    // m_toRead still includes this piece, so the comparison holds only while more of the body
    // follows.
    if (m_request.m_load) m_connection->SendFile(m_file->GetFile(), m_offset, bytes);
    else m_connection->Send(m_first, m_toRead > bytes);
}

void HTTPFileSender::OnPieceSent()
{
    m_offset += m_lastPiece;
    m_toRead -= std::min<uint64_t>(m_toRead, m_lastPiece);
    if (m_toRead == 0) {
        m_connection->Finish();
        return;
    }
    uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(kPieceSize, m_toRead));
    Issue(m_file->GetFile()->Load(m_offset, wanted, m_task, &m_request));
}

void HTTPFileSender::Stop()
{
    // Set before the cancels so that OnDone releases instead of sending. The request may be a
    // block read or a Load, hence both cancels.
    m_stopping = true;
    if (m_requestsInFlight > 0) {
        m_file->GetReader()->Cancel(m_task);
        m_file->GetFile()->Cancel(m_task, NWAsyncFile::kReads);
    } else {
        Release();
    }
}

void HTTPFileSender::Release()
{
    HTTPFileTable::Release(m_file, m_handler);
    NWTask::Release(&m_task);
}

} // namespace HTTP
