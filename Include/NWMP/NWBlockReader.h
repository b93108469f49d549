#pragma once
// Reads of one open file shared by all its readers. The file is read in aligned blocks: one read
// in flight per block, its completion handed to every reader waiting for it, and the last few
// blocks kept while the file's size and time stay as they were, so that players and clients of
// one file at about the same place read it once. Each reader's request completes on its own task
// as a read of the file itself does.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWMutex.h"

namespace NW {

class NWBlockReader : public std::enable_shared_from_this<NWBlockReader> {
public:
    static constexpr uint32_t kBlockBytes = 256 * 1024;
    // Blocks kept after their readers have had them, per open file.
    static constexpr uint32_t kCachedBlocks = 4;

    // The file stays its owner's; the owner keeps it open while any request is under way. The
    // block size is a power of two: as large as the reads its readers make.
    explicit NWBlockReader(NWAsyncFile* file, uint32_t blockBytes = kBlockBytes);
    ~NWBlockReader();
    NWBlockReader(const NWBlockReader&) = delete;
    NWBlockReader& operator=(const NWBlockReader&) = delete;

    // Appends the length bytes at the offset to the buffer and completes the request on the task:
    // 0, 14 with the bytes there are when the file ends first, or the read's error. 0 when under
    // way, 12 when the file is closed.
    int Read(NWBuffer* buffer, uint32_t length, uint64_t offset, NWTask* task, NWFileIOContext* request);
    // Completes the task's waiting requests with 20.
    void Cancel(NWTask* task);

    // Since the start, in the whole process: blocks read from files, and requests served.
    struct Counters {
        uint64_t fileReads = 0;
        uint64_t requests = 0;
    };
    static Counters GetCounters();

private:
    struct Block;

    // Lock held: copies what the blocks hold into the request, issues or joins the read of the
    // next block it needs, or completes it. A block to read is left in *issue.
    void Serve(NWFileIOContext* request, Block** issue);
    Block* Find(uint64_t start);
    // Lock held: the file was written since the kept blocks were read; forget them.
    void DropStale();
    void Issue(Block* block);
    void Trim();
    static void _ReadDone(NWTask* task, NWIOContext* record);
    void OnReadDone(Block* block);
    void Complete(NWFileIOContext* request, int result);

    NWAsyncFile* m_file;
    const uint32_t m_blockBytes;
    NWMutex m_lock;
    std::vector<std::unique_ptr<Block>> m_blocks;
    // The file's size and modification time when the kept blocks were read.
    int64_t m_stampSize = -1;
    int64_t m_stampTime = 0;
    static std::atomic<uint64_t> s_fileReads;
    static std::atomic<uint64_t> s_requests;
};

}  // namespace NW
