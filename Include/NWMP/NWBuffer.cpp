/*
 * Stores bytes in a chain of fixed blocks and tracks one write and one read position, counted in
 * bytes from the start of the chain. The high bits of a position pick the block and the low 13
 * bits the offset in it, so adding blocks moves no data. The current blocks are cached beside the
 * positions and must change with them. A write that ends on a block boundary still leaves a block
 * at the write position, which lets a reader that catches up step onto a real block. Nothing here
 * locks.
 */
#include "NWMP/NWBuffer.h"

#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstring>

namespace NW {

// Bytes not yet written in a new block hold the fill byte. Blocks reused after Reset still hold
// their old data.
NWBuffer::Block::Block() { std::memset(m_data, kFillByte, sizeof(m_data)); }
NWBuffer::Block::~Block() { std::memset(m_data, kFillByte, sizeof(m_data)); }

NWBuffer::NWBuffer() : NWMagic(nw_fourcc("BUFF")), m_writeBlock(m_blocks.End()) {}

NWBuffer::~NWBuffer() { Clear(); }

// Leaves m_writeBlock alone: a caller whose chain was empty must store the result there, while
// others add blocks ahead of the write position.
NWBuffer::Block* NWBuffer::AddBlock()
{
    Block* block = new Block;
    m_blocks.AddTail(block);
    m_capacity += kBlockSize;
    return block;
}

NWBuffer::Block* NWBuffer::First()
{
    return m_blocks.IsEmpty() ? nullptr : static_cast<Block*>(m_blocks.Begin());
}

// Position 8191 gives block 0 and position 8192 block 1, so the chain must already reach the
// position.
NWBuffer::Block* NWBuffer::BlockAt(uint32_t pos)
{
    return static_cast<Block*>(m_blocks.GetAt(static_cast<int>(pos >> kBlockShift)));
}

uint32_t NWBuffer::Write(const void* bytes, uint32_t n)
{
    if (bytes == nullptr || n == 0)
        return 0;
    // The end marker means that there is no block yet.
    if (m_writeBlock == m_blocks.End())
        m_writeBlock = AddBlock();
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    uint32_t left = n;
    while (left > 0) {
        uint32_t offset = m_writePos & kBlockMask;
        uint32_t chunk = std::min(left, kBlockSize - offset);
        std::memcpy(static_cast<Block*>(m_writeBlock)->Data() + offset, src, chunk);
        src += chunk;
        left -= chunk;
        m_writePos += chunk;
        if ((m_writePos & kBlockMask) == 0) {
            // Keep a block at the write position at all times.
            NWNodeList::Node* next = m_writeBlock->Next();
            // After Reset the chain can have blocks past this one; they are used again before new
            // ones are added. Writing 8192 bytes to an empty buffer ends with two blocks and the
            // position at the start of the second.
            m_writeBlock = next != m_blocks.End() ? next : AddBlock();
        }
    }
    return n;
}

// The block passed in must be the one that holds pos. Both are references and advance together:
// Read lets pos move the real read position, Peek passes copies.
uint32_t NWBuffer::CopyOut(void* bytes, uint32_t n, Block*& block, uint32_t& pos)
{
    uint32_t count = std::min(n, m_writePos - pos);
    uint8_t* dst = static_cast<uint8_t*>(bytes);
    uint32_t left = count;
    while (left > 0) {
        uint32_t offset = pos & kBlockMask;
        uint32_t chunk = std::min(left, kBlockSize - offset);
        std::memcpy(dst, block->Data() + offset, chunk);
        dst += chunk;
        left -= chunk;
        pos += chunk;
        // Step on at once at a boundary, so that the block matches pos when the next call starts.
        if ((pos & kBlockMask) == 0)
            block = static_cast<Block*>(block->Next());
    }
    return count;
}

uint32_t NWBuffer::Read(void* bytes, uint32_t n)
{
    if (bytes == nullptr || n == 0 || GetReadable() == 0)
        return 0;
    Block* block = m_readBlock != nullptr ? m_readBlock : First();
    uint32_t count = CopyOut(bytes, n, block, m_readPos);
    m_readBlock = block;
    return count;
}

uint32_t NWBuffer::Peek(void* bytes, uint32_t n)
{
    if (bytes == nullptr || n == 0 || GetReadable() == 0)
        return 0;
    Block* block = m_readBlock != nullptr ? m_readBlock : First();
    uint32_t pos = m_readPos;
    return CopyOut(bytes, n, block, pos);
}

uint32_t NWBuffer::Skip(uint32_t n)
{
    uint32_t count = std::min(n, GetReadable());
    if (count == 0)
        return 0;
    m_readPos += count;
    m_readBlock = BlockAt(m_readPos);
    return count;
}

void NWBuffer::Rewind()
{
    m_readPos = 0;
    m_readBlock = nullptr;
}

// Hands out the bytes in place and counts them as read. A call stops at the block's end, so
// callers loop until null: with 10000 readable bytes from position 0 they get 8192, then 1808.
uint8_t* NWBuffer::ReadPtr(uint32_t max, uint32_t& count)
{
    count = 0;
    if (GetReadable() == 0 || max == 0)
        return nullptr;
    Block* block = m_readBlock != nullptr ? m_readBlock : First();
    uint32_t offset = m_readPos & kBlockMask;
    count = std::min({max, GetReadable(), kBlockSize - offset});
    m_readPos += count;
    m_readBlock = (m_readPos & kBlockMask) == 0 ? static_cast<Block*>(block->Next()) : block;
    return block->Data() + offset;
}

const uint8_t* NWBuffer::DataAt(uint32_t pos, uint32_t max, uint32_t& count) const
{
    count = 0;
    if (pos >= m_writePos || max == 0)
        return nullptr;
    const NWNodeList& blocks = m_blocks;
    const NWNodeList::Node* node = blocks.Begin();
    // Walks from the head instead of using the cached read block, so no member changes.
    for (uint32_t skip = pos >> kBlockShift; skip > 0; --skip)
        node = node->Next();
    uint32_t offset = pos & kBlockMask;
    count = std::min({max, m_writePos - pos, kBlockSize - offset});
    return static_cast<const Block*>(node)->Data() + offset;
}

uint8_t* NWBuffer::GetReadPtr()
{
    if (m_blocks.IsEmpty())
        m_writeBlock = AddBlock();
    Block* block = m_readBlock != nullptr ? m_readBlock : First();
    return block->Data() + (m_readPos & kBlockMask);
}

uint8_t* NWBuffer::GetWritePtr()
{
    if (m_writeBlock == m_blocks.End())
        m_writeBlock = AddBlock();
    return static_cast<Block*>(m_writeBlock)->Data() + (m_writePos & kBlockMask);
}

uint8_t* NWBuffer::GetWriteSpace(uint32_t& length)
{
    uint8_t* p = GetWritePtr();
    // At position 8000 a request for 1000 is cut to 192. The write position stays until
    // AdvanceWrite is told how much was filled.
    length = std::min(length, kBlockSize - (m_writePos & kBlockMask));
    return p;
}

void NWBuffer::AdvanceWrite(uint32_t n)
{
    // The comparison includes equality so that a block exists at the new position too: with
    // capacity 8192, moving from 8000 by 192 adds a second block.
    while (m_capacity <= m_writePos + n)
        AddBlock();
    m_writePos += n;
    m_writeBlock = BlockAt(m_writePos);
}

// Moves no position; AdvanceWrite does that once the pieces are filled. At position 8000 a length
// of 10000 gives pieces of 192, 8192 and 1616 bytes.
uint32_t NWBuffer::GetWriteVector(uint32_t length, iovec* pieces, uint32_t max)
{
    if (m_writeBlock == m_blocks.End())
        m_writeBlock = AddBlock();
    auto* block = static_cast<Block*>(m_writeBlock);
    uint32_t offset = m_writePos & kBlockMask;
    uint32_t count = 0;
    while (length > 0 && count < max) {
        uint32_t piece = std::min(length, kBlockSize - offset);
        pieces[count].iov_base = block->Data() + offset;
        pieces[count].iov_len = piece;
        ++count;
        length -= piece;
        // Only the first piece can start inside a block.
        offset = 0;
        if (length == 0 || count == max)
            break;
        NWNodeList::Node* next = block->Next();
        block = next != m_blocks.End() ? static_cast<Block*>(next) : AddBlock();
    }
    return count;
}

uint8_t* NWBuffer::GetFirstBlockData()
{
    if (m_blocks.IsEmpty())
        m_writeBlock = AddBlock();
    return First()->Data();
}

void NWBuffer::Clear()
{
    while (NWNodeList::Node* block = m_blocks.RemoveHead())
        delete static_cast<Block*>(block);
    m_capacity = 0;
    m_writePos = 0;
    m_readPos = 0;
    m_writeBlock = m_blocks.End();
    m_readBlock = nullptr;
}

// Empties the buffer but keeps up to keep blocks for reuse; a negative value keeps them all, 0
// frees them all.
void NWBuffer::Reset(int keep)
{
    if (keep >= 0) {
        while (m_blocks.GetCount() > static_cast<uint32_t>(keep)) {
            delete static_cast<Block*>(m_blocks.RemoveHead());
            m_capacity -= kBlockSize;
        }
    }
    m_writeBlock = m_blocks.IsEmpty() ? m_blocks.End() : m_blocks.Begin();
    m_readBlock = nullptr;
    m_writePos = 0;
    m_readPos = 0;
}

uint32_t NWBuffer::WriteTo(NWOutputStream& out)
{
    uint32_t savedPos = m_readPos;
    uint32_t offered = 0;
    uint32_t n = 0;
    while (uint8_t* p = ReadPtr(kBlockSize, n)) {
        out.Write(p, n);
        offered += n;
    }
    // ReadPtr moved the read position, so put it back: the bytes stay readable. The result counts
    // what was offered, whatever the stream accepted.
    m_readPos = savedPos;
    m_readBlock = m_blocks.IsEmpty() ? nullptr : BlockAt(m_readPos);
    return offered;
}

// Appends everything written, from position 0, including bytes already read; this buffer's read
// position does not move.
uint32_t NWBuffer::CopyTo(NWBuffer& other)
{
    uint32_t left = m_writePos;
    const NWNodeList& blocks = m_blocks;
    for (NWNodeList::Node* node = blocks.Begin(); left > 0 && node != blocks.End(); node = node->Next()) {
        uint32_t chunk = std::min(left, kBlockSize);
        other.Write(static_cast<Block*>(node)->Data(), chunk);
        left -= chunk;
    }
    return m_writePos;
}

uint32_t NWBuffer::CopyFrom(NWBuffer& other)
{
    // Reset would empty the source before it is copied.
    if (&other == this)
        return m_writePos;
    Reset(-1);
    return other.CopyTo(*this);
}

// Hands over whole blocks from the head without copying, replacing what the other buffer held.
// With 20000 bytes written and count 1, the other gets 8192 and 11808 stay here.
uint32_t NWBuffer::MoveBlocksTo(NWBuffer& other, uint32_t count)
{
    other.Reset(0);
    // Positions count from the head, which is about to leave.
    Rewind();
    if (m_writePos == 0 || &other == this)
        return 0;
    uint32_t used = (m_writePos + kBlockSize - 1) / kBlockSize;
    count = std::min(count, used);
    for (uint32_t i = 0; i < count; ++i) {
        NWNodeList::Node* block = m_blocks.RemoveHead();
        other.m_blocks.AddTail(block);
        other.m_writeBlock = block;
    }
    uint32_t moved = count * kBlockSize;
    other.m_capacity += moved;
    m_capacity -= moved;
    // When some used blocks stay, the write block is among them and remains right; only its
    // position shifts.
    if (count < used) {
        other.m_writePos = moved;
        m_writePos -= moved;
    } else {
        other.m_writePos = m_writePos;
        m_writePos = 0;
        // A block kept ready past the last full one may still be here and becomes the write block.
        m_writeBlock = m_blocks.IsEmpty() ? m_blocks.End() : m_blocks.Begin();
    }
    // Full moved blocks: the other buffer's next write goes into a fresh block.
    if (other.m_writePos == other.m_capacity)
        other.m_writeBlock = other.AddBlock();
    return count;
}

// Drops the bytes already read. The unread ones are copied to a temporary buffer, whose blocks
// then replace this buffer's, with the read position at 0. With nothing unread, no blocks remain.
void NWBuffer::Compact()
{
    NWBuffer unread;
    uint32_t n = 0;
    while (uint8_t* p = ReadPtr(kBlockSize, n))
        unread.Write(p, n);
    unread.MoveBlocksTo(*this, UINT32_MAX);
}

uint32_t NWBuffer::ReadFrom(NWInputStream& input, uint32_t n)
{
    uint32_t total = 0;
    while (n > 0 && input.GetAvailable() > 0) {
        uint32_t room = n;
        uint8_t* p = GetWriteSpace(room);
        uint32_t got = input.Read(p, room);
        // A read of nothing ends the loop even if the input still reports bytes, which would
        // otherwise spin. A short read just goes round again.
        if (got == 0)
            break;
        AdvanceWrite(got);
        total += got;
        n -= got;
    }
    return total;
}

} // namespace NW
