#include "HTTPFileSender.h"

#include <algorithm>

#include "NWMP/NWTask.h"

#include "HTTPConn.h"
#include "HTTPFile.h"
#include "HTTPFileTable.h"

using namespace NW;

namespace HTTP {

HTTPFileSender::HTTPFileSender(HTTPConn* connection, HTTPFileHandler* handler)
    : m_connection(connection), m_handler(handler), m_read(0, _ReadDoneCallback, this)
{
    connection->GetTask()->AddRef(&m_task);
}

HTTPFileSender::~HTTPFileSender() { Release(); }

bool HTTPFileSender::Open(const std::string& path, uint64_t offset, uint64_t length)
{
    m_offset = offset;
    m_toRead = length;
    m_file = HTTPFileTable::Open(path, m_handler);
    return m_file != nullptr;
}

void HTTPFileSender::OnFileReady()
{
    if (m_stopping || !m_file) return;
    uint64_t size = m_file->GetSize();
    if (size <= m_offset || m_toRead == 0) {
        m_connection->Finish();
        return;
    }
    m_toRead = std::min(m_toRead, size - m_offset);
    Read();
}

void HTTPFileSender::Read()
{
    uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(kPieceSize, m_toRead));
    m_readBuffer.Reset(-1);
    int result = m_file->GetFile()->Read(&m_readBuffer, wanted, m_offset, m_task, &m_read, 0);
    if (result != 0 && result != 53) {
        m_connection->Finish();
        return;
    }
    ++m_readsInFlight;
}

void HTTPFileSender::_ReadDoneCallback(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<HTTPFileSender*>(record->m_context);
    self->OnReadDone(self->m_read.m_result, self->m_read.m_done);
}

void HTTPFileSender::OnReadDone(int result, uint32_t bytes)
{
    --m_readsInFlight;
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
    m_connection->Send(m_readBuffer);
}

void HTTPFileSender::OnPieceSent()
{
    m_offset += m_lastPiece;
    m_toRead -= std::min<uint64_t>(m_toRead, m_lastPiece);
    if (m_toRead == 0) {
        m_connection->Finish();
        return;
    }
    Read();
}

void HTTPFileSender::Stop()
{
    m_stopping = true;
    if (m_readsInFlight > 0) m_file->GetFile()->Cancel(m_task, NWAsyncFile::kReads);
    else Release();
}

void HTTPFileSender::Release()
{
    HTTPFileTable::Release(m_file, m_handler);
    NWTask::Release(&m_task);
}

} // namespace HTTP
