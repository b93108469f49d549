/*
 * Adapts a buffer to the stream interfaces by passing calls on to it. The position belongs to the
 * buffer, so readers on the same buffer advance each other. A null buffer acts as a closed stream
 * that moves no bytes.
 */
#include "NWMP/NWBufferStream.h"

#include "NWMP/NWBuffer.h"

namespace NW {

NWBufferReader::NWBufferReader(NWBuffer* buffer) { m_holder.buffer = buffer; }

bool NWBufferReader::IsOpen() { return m_holder.buffer != nullptr; }
// Means that nothing is unread now; a later write to the buffer makes it false again.
bool NWBufferReader::IsEof() { return !IsOpen() || m_holder.buffer->GetReadable() == 0; }
uint32_t NWBufferReader::Read(void* b, uint32_t n) { return IsOpen() ? m_holder.buffer->Read(b, n) : 0; }
uint32_t NWBufferReader::Peek(void* b, uint32_t n) { return IsOpen() ? m_holder.buffer->Peek(b, n) : 0; }
uint32_t NWBufferReader::Skip(uint32_t n) { return IsOpen() ? m_holder.buffer->Skip(n) : 0; }
uint64_t NWBufferReader::Tell() { return IsOpen() ? m_holder.buffer->GetReadPos() : 0; }
uint64_t NWBufferReader::GetAvailable() { return IsOpen() ? m_holder.buffer->GetReadable() : 0; }
uint64_t NWBufferReader::GetSize() { return IsOpen() ? m_holder.buffer->GetLength() : 0; }

void NWBufferReader::Rewind()
{
    if (IsOpen())
        m_holder.buffer->Rewind();
}

NWBufferWriter::NWBufferWriter(NWBuffer* buffer, bool owns) : m_owns(owns) { m_holder.buffer = buffer; }

// An owning writer deletes its buffer, so readers of that buffer must be finished first.
NWBufferWriter::~NWBufferWriter()
{
    if (m_owns)
        delete m_holder.buffer;
}

bool NWBufferWriter::IsOpen() { return m_holder.buffer != nullptr; }
uint32_t NWBufferWriter::Write(const void* b, uint32_t n) { return IsOpen() ? m_holder.buffer->Write(b, n) : 0; }

} // namespace NW
