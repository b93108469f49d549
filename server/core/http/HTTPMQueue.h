#pragma once
// The send queue of an HTTP connection: response bytes (kind 137), notifiers (kind 138) that
// run once everything queued before them has been sent, and ranges of loaded files that go from
// the page cache to the socket.
#include <cstdint>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"

namespace NW {
class NWAsyncFile;
}

namespace HTTP {

class HTTPConn;

// A callback record (kind 139): the function, the connection and two values.
struct HTTPNotifier {
    static constexpr uint32_t kKind = 139;
    using Function = void (*)(HTTPConn* connection, uintptr_t first, uintptr_t second);
    Function function = nullptr;
    HTTPConn* connection = nullptr;
    uintptr_t first = 0;
    uintptr_t second = 0;

    void Fire() const { function(connection, first, second); }
};

class HTTPMItem : public NW::NWNodeList::Node, public NW::NWPooled<HTTPMItem, 64> {
public:
    enum Kind : uint32_t { kBytes = 137, kNotifier = 138, kFile = 140 };

    explicit HTTPMItem(const HTTPNotifier& notifier) : m_kind(kNotifier), m_notifier(notifier) {}
    // Takes every block of the buffer.
    explicit HTTPMItem(NW::NWBuffer& bytes);
    // The file stays open until the range has been sent.
    HTTPMItem(NW::NWAsyncFile* file, uint64_t offset, uint32_t length)
        : m_kind(kFile), m_file(file), m_offset(offset), m_length(length)
    {
    }

    uint32_t m_kind;
    NW::NWBuffer m_bytes;
    HTTPNotifier m_notifier;
    NW::NWAsyncFile* m_file = nullptr;
    uint64_t m_offset = 0;
    uint32_t m_length = 0;
    // Bytes that the answer's next item follows at once.
    bool m_more = false;
};

class HTTPMQueue {
public:
    ~HTTPMQueue() { Clear(); }
    void PushBytes(NW::NWBuffer& bytes) { m_items.AddTail(new HTTPMItem(bytes)); }
    void Push(HTTPMItem* item) { m_items.AddTail(item); }
    void PushNotifier(const HTTPNotifier& notifier) { m_items.AddTail(new HTTPMItem(notifier)); }
    HTTPMItem* Front() const { return m_items.IsEmpty() ? nullptr : m_items.Begin(); }
    void PopFront() { delete m_items.RemoveHead(); }
    bool IsEmpty() const { return m_items.IsEmpty(); }
    void Clear();

private:
    NW::TNodeList<HTTPMItem> m_items;
};

} // namespace HTTP
