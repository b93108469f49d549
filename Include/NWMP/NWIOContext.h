#pragma once
// The work record: one unit of work queued on a task (a completion, a timer expiry, a posted event
// or a close handler). Records of other sizes derive from it.

#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWNodeList.h"

namespace NW {

class NWTask;

// Work-record event codes.
enum : uint32_t {
    NW_EVENT_TASK_CLOSE = 1,
    NW_EVENT_TIMER_PERIOD = 0x10001,
    NW_EVENT_TIMER_IDLE = 0x10002,
    NW_EVENT_TIMER_END = 0x10003,
    NW_EVENT_SOCKET_RECV = 0x20001,
    NW_EVENT_SOCKET_SEND = 0x20002,
    NW_EVENT_SOCKET_ACCEPT = 0x20003,
    NW_EVENT_SOCKET_CONNECT = 0x20004,
    NW_EVENT_DRAIN = 0x90000,
};

// Flag bits of a record.
enum : uint32_t {
    NW_IOCTX_PROTECTED = 1u << 0,     // CancelEvents leaves the record queued
    NW_IOCTX_HOLDS_TASK = 1u << 31,  // the record holds a task reference
};

class NWIOContext : public NWNodeList::Node, public NWPooled<NWIOContext, 0> {
public:
    // The callback owns the record from the moment it is called: it frees it, keeps it or hands it on.
    using Callback = void (*)(NWTask* task, NWIOContext* record);

    NWIOContext(void* target, uint32_t code, Callback callback, void* context)
        : m_callback(callback), m_context(context), m_target(target), m_code(code)
    {
    }
    ~NWIOContext() override = default;

    // Gives the record up; records embedded in their owner override it to keep themselves.
    virtual void Free() { delete this; }

    NWMagic m_magic{nw_fourcc("tsev")};
    uint32_t m_flags = 0;
    void* m_key = nullptr;  // a second match value for CollectEvents
    Callback m_callback;
    void* m_context;
    void* m_target;  // the timer, socket or object the record concerns
    uint32_t m_code;
};

}  // namespace NW
