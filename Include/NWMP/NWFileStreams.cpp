/*
 * Adapts NWFile's signed results, where -1 means failure, to the unsigned counts of the stream
 * classes, where failure becomes 0. The stream owns its file and closes it on destruction.
 */
#include "NWMP/NWFileStreams.h"

namespace NW {

NWFileInputStream::~NWFileInputStream() { m_file.Close(); }

bool NWFileInputStream::Open(const char* path)
{
    m_file.Close();
    return m_file.Open(path, "rb") == 0;
}

// End of file and a read error both give 0; the error text is kept by the NWFile.
uint32_t NWFileInputStream::Read(void* bytes, uint32_t n)
{
    int64_t got = m_file.Read(bytes, n);
    return got < 0 ? 0 : uint32_t(got);
}

uint32_t NWFileInputStream::Peek(void* bytes, uint32_t n)
{
    int64_t position = m_file.Tell();
    // Without a known position the read could not be undone, so nothing is read.
    if (position < 0) return 0;
    uint32_t got = Read(bytes, n);
    m_file.Seek(position, NWFile::kBegin);
    return got;
}

uint32_t NWFileInputStream::Skip(uint32_t n)
{
    int64_t before = m_file.Tell();
    if (before < 0) return 0;
    // lseek may move past the end, so the distance is not limited to the bytes left.
    int64_t after = m_file.Seek(n, NWFile::kCurrent);
    return after < 0 ? 0 : uint32_t(after - before);
}

uint64_t NWFileInputStream::Tell()
{
    if (!m_file.IsOpen()) return 0;
    int64_t position = m_file.Tell();
    return position < 0 ? 0 : uint64_t(position);
}

// The size NWFile measured at opening, so later growth of the file is not seen.
uint64_t NWFileInputStream::GetSize() { return m_file.IsOpen() ? uint64_t(m_file.GetSize()) : 0; }

uint64_t NWFileInputStream::GetRemaining()
{
    uint64_t size = GetSize();
    uint64_t position = Tell();
    // Guards the unsigned subtraction when the position lies past the end.
    return size > position ? size - position : 0;
}

NWFileOutputStream::~NWFileOutputStream() { m_file.Close(); }

bool NWFileOutputStream::Open(const char* path, const char* mode)
{
    m_file.Close();
    return m_file.Open(path, mode) == 0;
}

// A failure after part of the data was written also returns 0.
uint32_t NWFileOutputStream::Write(const void* bytes, uint32_t n)
{
    int64_t written = m_file.Write(bytes, n);
    return written < 0 ? 0 : uint32_t(written);
}

}  // namespace NW
