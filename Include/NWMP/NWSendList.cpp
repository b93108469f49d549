/*
 * Collects references to byte ranges and later presents them as one continuous stream, either as
 * iovec pieces or copied into a buffer. Nothing is copied on adding, so the buffers and plain
 * bytes must outlive their use through the list. Both readers walk the ranges through ForEachPart,
 * which splits a buffer range wherever its storage is not contiguous.
 */
#include "NWMP/NWSendList.h"

#include "NWMP/NWBuffer.h"

namespace NW {

void NWSendList::Clear()
{
    // Swapping with an empty vector frees the storage; clear() would keep the capacity.
    std::vector<Range>().swap(m_ranges);
    m_length = 0;
}

void NWSendList::Push(const Range& range)
{
    if (m_ranges.capacity() == 0) m_ranges.reserve(kFirstRanges);
    m_ranges.push_back(range);
    m_length += range.length;
}

void NWSendList::Add(const NWBuffer& buffer, uint32_t offset, uint32_t length)
{
    if (length == 0) return;
    Push(Range{&buffer, nullptr, offset, length});
}

void NWSendList::Add(const uint8_t* bytes, uint32_t length)
{
    if (length == 0) return;
    Push(Range{nullptr, bytes, 0, length});
}

template <typename Piece>
void NWSendList::ForEachPart(const Range& range, uint32_t pos, Piece piece)
{
    if (range.buffer == nullptr) {
        piece(range.bytes + pos, range.length - pos);
        return;
    }
    uint32_t at = range.offset + pos;
    uint32_t end = range.offset + range.length;
    while (at < end) {
        uint32_t n = 0;
        // DataAt may give fewer bytes than asked, with the number in n, so the loop goes on from
        // there until the range ends or no data comes back.
        const uint8_t* bytes = range.buffer->DataAt(at, end - at, n);
        if (bytes == nullptr || !piece(bytes, n)) return;
        at += n;
    }
}

int NWSendList::Pieces(uint32_t pos, iovec* pieces, int max) const
{
    int count = 0;
    for (const Range& range : m_ranges) {
        if (count == max) break;
        // Skips whole ranges already sent: with ranges of 10 and 20 bytes and pos 15, the first
        // leaves pos 5 and the second starts at its byte 5. Later ranges start at 0.
        if (pos >= range.length) {
            pos -= range.length;
            continue;
        }
        ForEachPart(range, pos, [&](const uint8_t* bytes, uint32_t n) {
            pieces[count++] = iovec{const_cast<uint8_t*>(bytes), n};
            return count < max;
        });
        pos = 0;
    }
    return count;
}

void NWSendList::CopyTo(NWBuffer& out) const
{
    for (const Range& range : m_ranges) {
        ForEachPart(range, 0, [&](const uint8_t* bytes, uint32_t n) {
            out.Write(bytes, n);
            return true;
        });
    }
}

} // namespace NW
