#pragma once
// Byte ranges of several buffers that one send hands to a socket in order. The buffers are only
// read, never moved through, so one buffer shared by many connections can be sent by all of them
// at once.
#include <sys/uio.h>

#include <cstdint>
#include <vector>

namespace NW {

class NWBuffer;

class NWSendList {
public:
    // Room for the ranges of one batch, made by its first range.
    static constexpr size_t kFirstRanges = 16;

    // Forgets the ranges and gives their memory back: a connection between sends holds none.
    void Clear();
    // Adds length bytes of the buffer from offset; an empty range adds nothing.
    void Add(const NWBuffer& buffer, uint32_t offset, uint32_t length);
    // Adds plain bytes.
    void Add(const uint8_t* bytes, uint32_t length);
    bool IsEmpty() const { return m_length == 0; }
    uint32_t GetLength() const { return m_length; }
    // Fills up to max pieces with the bytes from position pos on; the count filled.
    int Pieces(uint32_t pos, iovec* pieces, int max) const;
    // Appends every byte of the list to the buffer.
    void CopyTo(NWBuffer& out) const;

private:
    struct Range {
        const NWBuffer* buffer;  // null for plain bytes
        const uint8_t* bytes;
        uint32_t offset;
        uint32_t length;
    };

    void Push(const Range& range);
    // Calls piece(bytes, count) for the range's contiguous parts from pos on, until it says stop.
    template <typename Piece>
    static void ForEachPart(const Range& range, uint32_t pos, Piece piece);

    std::vector<Range> m_ranges;
    uint32_t m_length = 0;
};

} // namespace NW
