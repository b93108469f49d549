#pragma once
// Chunked byte buffer of all server I/O: a chain of fixed 8192-byte blocks with a read
// and a write position. Growth never copies; direct I/O gets contiguous block parts.
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWNodeList.h"

#include <cstdint>

struct iovec;

namespace NW {

class NWInputStream;
class NWOutputStream;

class NWBuffer : public NWMagic, public NWPooled<NWBuffer, 1000> {
public:
    static constexpr uint32_t kBlockSize = 8192;
    static constexpr unsigned kBlockShift = 13;
    static constexpr uint32_t kBlockMask = 0x1FFF;
    static constexpr uint8_t kFillByte = 0xBE;

    class Block : public NWNodeList::Node, public NWPooled<Block, 1000> {
    public:
        Block();
        ~Block() override;
        uint8_t* Data() { return m_data; }
        const uint8_t* Data() const { return m_data; }
    private:
        uint32_t m_size = kBlockSize;
        uint32_t m_spare = 0;
        uint8_t m_data[kBlockSize];
    };

    NWBuffer();
    ~NWBuffer() override;
    NWBuffer(const NWBuffer&) = delete;
    NWBuffer& operator=(const NWBuffer&) = delete;

    uint32_t GetLength() const { return m_writePos; }
    uint32_t GetReadPos() const { return m_readPos; }
    uint32_t GetReadable() const { return m_writePos - m_readPos; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetBlockCount() { return m_blocks.GetCount(); }

    uint32_t Write(const void* bytes, uint32_t n);
    uint32_t Read(void* bytes, uint32_t n);
    uint32_t Peek(void* bytes, uint32_t n);
    uint32_t Skip(uint32_t n);
    void Rewind();

    uint8_t* ReadPtr(uint32_t max, uint32_t& count);
    // Up to max contiguous bytes at the position, leaving the read position alone, so that
    // several threads may read one buffer that nobody writes; null at or past the end.
    const uint8_t* DataAt(uint32_t pos, uint32_t max, uint32_t& count) const;
    uint8_t* GetReadPtr();
    uint8_t* GetWritePtr();
    uint8_t* GetWriteSpace(uint32_t& length);
    void AdvanceWrite(uint32_t n);
    // Room for length bytes at the write position as up to max pieces (blocks are added as
    // needed); returns how many pieces, whose lengths add up to at most length.
    uint32_t GetWriteVector(uint32_t length, iovec* pieces, uint32_t max);
    uint8_t* GetFirstBlockData();

    void Clear();
    void Reset(int keep);
    uint32_t WriteTo(NWOutputStream& out);
    uint32_t CopyTo(NWBuffer& other);
    uint32_t CopyFrom(NWBuffer& other);
    uint32_t MoveBlocksTo(NWBuffer& other, uint32_t count);
    void Compact();
    uint32_t ReadFrom(NWInputStream& input, uint32_t n);

private:
    Block* AddBlock();
    Block* First();
    Block* BlockAt(uint32_t pos);
    uint32_t CopyOut(void* bytes, uint32_t n, Block*& block, uint32_t& pos);

    TNodeList<Block> m_blocks;
    NWNodeList::Node* m_writeBlock;
    Block* m_readBlock = nullptr; // null stands for the first block
    uint32_t m_capacity = 0;
    uint32_t m_writePos = 0;
    uint32_t m_readPos = 0;
};

} // namespace NW
