#include "NWMP/NWBlockReader.h"

#include <algorithm>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWTask.h"

namespace NW {

std::atomic<uint64_t> NWBlockReader::s_fileReads{0};
std::atomic<uint64_t> NWBlockReader::s_requests{0};

// A block of the file: read once, then copied to each reader that waits for it or comes while
// it is kept.
struct NWBlockReader::Block {
    Block(NWBlockReader* reader, uint64_t at) : owner(reader), start(at) {}

    NWBlockReader* owner;
    uint64_t start;
    NWBuffer bytes;
    NWFileIOContext read{0, _ReadDone, this};
    // The waiting requests, in the order they came.
    TNodeList<NWIOContext> waiters;
    bool done = false;
    int result = 0;
    // The reader lives while one of its reads is under way, whoever lets it go meanwhile.
    std::shared_ptr<NWBlockReader> keep;
    // The task of the request that asked first, which the read is posted to.
    NWTask* issuer = nullptr;
    // Whether it was the last block a request took, for the choice of what to keep.
    uint64_t lastUse = 0;
};

namespace {

std::atomic<uint64_t> s_uses{0};

}  // namespace

NWBlockReader::NWBlockReader(NWAsyncFile* file, uint32_t blockBytes) : m_file(file), m_blockBytes(blockBytes) {}

NWBlockReader::~NWBlockReader() = default;

NWBlockReader::Counters NWBlockReader::GetCounters()
{
    return Counters{s_fileReads.load(std::memory_order_relaxed), s_requests.load(std::memory_order_relaxed)};
}

int NWBlockReader::Read(NWBuffer* buffer, uint32_t length, uint64_t offset, NWTask* task, NWFileIOContext* request)
{
    request->Preset(m_file, buffer);
    request->m_offset = offset;
    request->m_wanted = length;
    request->m_load = false;
    nw_take_task(request, task);
    s_requests.fetch_add(1, std::memory_order_relaxed);
    Block* issue = nullptr;
    {
        NWMutexLock hold(m_lock);
        DropStale();
        Serve(request, &issue);
    }
    if (issue != nullptr) Issue(issue);
    return 0;
}

NWBlockReader::Block* NWBlockReader::Find(uint64_t start)
{
    for (const std::unique_ptr<Block>& block : m_blocks)
        if (block->start == start) return block.get();
    return nullptr;
}

void NWBlockReader::DropStale()
{
    int64_t size = 0, modified = 0;
    if (!m_file->GetStamp(&size, &modified)) return;
    if (size != m_stampSize || modified != m_stampTime)
        std::erase_if(m_blocks, [](const std::unique_ptr<Block>& block) { return block->done; });
    m_stampSize = size;
    m_stampTime = modified;
}

void NWBlockReader::Serve(NWFileIOContext* request, Block** issue)
{
    for (;;) {
        if (request->m_done >= request->m_wanted) return Complete(request, 0);
        uint64_t at = request->m_offset + request->m_done;
        uint64_t start = at & ~uint64_t(m_blockBytes - 1);
        Block* block = Find(start);
        if (block == nullptr) {
            m_blocks.push_back(std::make_unique<Block>(this, start));
            block = m_blocks.back().get();
            block->keep = shared_from_this();
            static_cast<NWTask*>(request->m_target)->AddRef(&block->issuer);
            *issue = block;
        }
        if (!block->done) {
            block->waiters.AddTail(request);
            return;
        }
        block->lastUse = s_uses.fetch_add(1, std::memory_order_relaxed) + 1;
        if (block->result != 0 && block->result != 14) return Complete(request, block->result);
        uint64_t end = block->start + block->bytes.GetLength();
        if (at >= end) return Complete(request, 14);
        uint32_t position = uint32_t(at - block->start);
        uint32_t take = uint32_t(std::min<uint64_t>(end - at, request->m_wanted - request->m_done));
        for (uint32_t left = take, count = 0; left > 0; left -= count, position += count) {
            const uint8_t* bytes = block->bytes.DataAt(position, left, count);
            request->m_buffer->Write(bytes, count);
        }
        request->m_done += take;
        // A short block is the end of the file as it was read.
        if (request->m_done < request->m_wanted && block->bytes.GetLength() < m_blockBytes)
            return Complete(request, 14);
    }
}

void NWBlockReader::Issue(Block* block)
{
    // Called without the lock: the block stays, unfinished, until its completion, and only this
    // call touches it before.
    NWTask* task = block->issuer;
    block->issuer = nullptr;
    s_fileReads.fetch_add(1, std::memory_order_relaxed);
    int result = m_file->Read(&block->bytes, m_blockBytes, block->start, task, &block->read, 0);
    NWTask::Release(&task);
    if (result != 0) {
        block->read.m_result = result;
        OnReadDone(block);
    }
}

void NWBlockReader::_ReadDone(NWTask*, NWIOContext* record)
{
    Block* block = static_cast<Block*>(record->m_context);
    block->owner->OnReadDone(block);
}

void NWBlockReader::OnReadDone(Block* block)
{
    std::shared_ptr<NWBlockReader> keep;
    std::vector<Block*> issues;
    {
        NWMutexLock hold(m_lock);
        keep = std::move(block->keep);
        block->done = true;
        block->result = block->read.m_result;
        // Done now: serving a waiter never queues it on this block again.
        while (NWIOContext* request = block->waiters.RemoveHead()) {
            Block* issue = nullptr;
            Serve(static_cast<NWFileIOContext*>(request), &issue);
            if (issue != nullptr) issues.push_back(issue);
        }
        Trim();
    }
    for (Block* issue : issues) Issue(issue);
}

void NWBlockReader::Trim()
{
    // Failed blocks are not kept. A short one is: a file that grows past it changes its stamp.
    std::erase_if(m_blocks, [](const std::unique_ptr<Block>& block) {
        return block->done && block->result != 0 && block->result != 14;
    });
    std::vector<Block*> kept;
    for (const std::unique_ptr<Block>& block : m_blocks)
        if (block->done) kept.push_back(block.get());
    if (kept.size() <= kCachedBlocks) return;
    std::sort(kept.begin(), kept.end(), [](Block* a, Block* b) { return a->lastUse > b->lastUse; });
    uint64_t oldestKept = kept[kCachedBlocks - 1]->lastUse;
    std::erase_if(m_blocks,
                  [&](const std::unique_ptr<Block>& block) { return block->done && block->lastUse < oldestKept; });
}

void NWBlockReader::Cancel(NWTask* task)
{
    NWMutexLock hold(m_lock);
    for (const std::unique_ptr<Block>& block : m_blocks) {
        for (NWIOContext* request = block->waiters.IsEmpty() ? nullptr : block->waiters.Begin(); request != nullptr;) {
            NWIOContext* next = block->waiters.NextOf(request);
            if (request->m_target == task) Complete(static_cast<NWFileIOContext*>(request), 20);
            request = next;
        }
    }
}

void NWBlockReader::Complete(NWFileIOContext* request, int result)
{
    request->m_result = result;
    nw_post_completion(request, m_file);
}

}  // namespace NW
