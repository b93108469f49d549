#pragma once
// Remote shared objects: named property sets that the clients of one server share while at least
// one connection uses them. Each shared object runs on a task of its own; a connection reaches it
// through its handler and gets the shared object's messages back as events posted to itself.
// Nothing is written to disk.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "AMFTable.h"
#include "MSharedObject.h"
#include "StoppableEventObject.h"

namespace RTMP {

// The connection side of a shared-object client.
class ISOHandler {
public:
    virtual ~ISOHandler() = default;
    // Posts the shared object's message to the connection, which sends it on its own task.
    virtual void PostSOMessage(const MSharedObject& message) = 0;
};

class SharedObject;

class SOHandler {
public:
    SOHandler(ISOHandler* connection, uint32_t id);
    ~SOHandler();
    SOHandler(const SOHandler&) = delete;
    SOHandler& operator=(const SOHandler&) = delete;

    // Hands a copy of the client's message to the shared object.
    void OnMessage(const MSharedObject& message);
    uint32_t GetId() const { return m_id; }
    // Handlers alive in the process.
    static uint32_t Count() { return s_count.load(); }

private:
    friend class SharedObject;

    ISOHandler* m_connection;
    SharedObject* m_object = nullptr;
    uint32_t m_id;
    static std::atomic<uint32_t> s_count;
};

class SharedObject : public StoppableEventObject {
public:
    enum Event : uint32_t { kEvMessage = 1, kEvStop = 2 };

    // The connection's handler for the message's shared object, which is created when no
    // connection uses that name; null for an empty name or when the shared object cannot start.
    static SOHandler* CreateHandler(ISOHandler* connection, const MSharedObject& message);
    // Removes and deletes the handler; the last one stops its shared object, whose properties are
    // then gone.
    static void ReleaseHandler(SOHandler** holder);
    // Shared objects alive in the process, the ones still shutting down included.
    static uint32_t Count() { return s_count.load(); }

    ~SharedObject() override;

protected:
    void OnEvent(NW::NWEvent* event) override;
    void OnShutdown() override;

private:
    friend class SOHandler;

    enum Scope { kRequester, kAllButRequester, kEveryone };

    SharedObject();
    int Init(NW::NWTaskMgr* tasks, const MSharedObject& message);
    void AddHandler(SOHandler* handler);
    // True when it was the last handler.
    bool RemoveHandler(SOHandler* handler);
    void SendToHandlers(const MSharedObject& message, Scope scope);
    void OnRequest(const MSharedObject& request);
    // A reply with the request's header and no events.
    static MSharedObject* Reply(const MSharedObject& request);

    std::string m_name;
    bool m_persistent = false;
    uint32_t m_version = 0;
    std::map<uint32_t, SOHandler*> m_handlers;
    AMFUtils::AMF0Object m_data;
    static std::atomic<uint32_t> s_count;
};

} // namespace RTMP
