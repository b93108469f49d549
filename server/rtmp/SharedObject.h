#pragma once
// Remote shared objects: named property sets that the clients of one server share while at least
// one connection uses them. Each shared object runs on a task of its own; a connection reaches it
// through its handler and gets the shared object's messages back as events posted to itself.
// Nothing is written to disk.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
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

// Bytes of properties that one connection's changes hold in shared objects; it outlives the
// connection while the properties it set stay in objects that others use.
struct SOUsage {
    std::atomic<uint64_t> bytes{0};
};

class SharedObject;

class SOHandler {
public:
    SOHandler(ISOHandler* connection, std::shared_ptr<SOUsage> usage, uint32_t id);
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
    std::shared_ptr<SOUsage> m_usage;
    SharedObject* m_object = nullptr;
    uint32_t m_id;
    static std::atomic<uint32_t> s_count;
};

class SharedObject : public StoppableEventObject {
public:
    enum Event : uint32_t { kEvMessage = 1, kEvStop = 2 };

    // What clients may hold: names one connection uses, shared objects in the process, bytes of
    // properties (names and encoded values) in one object, set by one connection, and in all.
    static constexpr uint32_t kMaxNamesPerConnection = 1024;
    static constexpr uint32_t kMaxSharedObjects = 65536;
    static constexpr uint64_t kMaxObjectBytes = 1024 * 1024;
    static constexpr uint64_t kMaxConnectionBytes = 4 * 1024 * 1024;
    static constexpr uint64_t kMaxTotalBytes = 32 * 1024 * 1024;

    // The connection's handler for the message's shared object, which is created when no
    // connection uses that name; null for an empty name, when the process holds its most shared
    // objects or when the shared object cannot start. Properties its changes set are charged
    // to the usage.
    static SOHandler* CreateHandler(ISOHandler* connection, std::shared_ptr<SOUsage> usage,
                                    const MSharedObject& message);
    // A reply to the request with one status event of the code, level "error".
    static MSharedObject* Refusal(const MSharedObject& request, const char* code);
    // Bytes of properties held in all shared objects.
    static uint64_t TotalBytes() { return s_totalBytes.load(); }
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
    // Sets the property when every bound allows it, charging its bytes to the requester.
    bool SetProperty(const MSharedObject& request, const MSOEvent& event);
    void RemoveProperty(const char* name);
    std::shared_ptr<SOUsage> UsageOf(uint32_t handlerId);
    // A reply with the request's header and no events.
    static MSharedObject* Reply(const MSharedObject& request);

    std::string m_name;
    bool m_persistent = false;
    uint32_t m_version = 0;
    std::map<uint32_t, SOHandler*> m_handlers;
    AMFUtils::AMF0Object m_data;
    // Who set each property and its bytes, and the sum of them.
    struct Charge {
        std::shared_ptr<SOUsage> usage;
        uint64_t bytes = 0;
    };
    std::map<std::string, Charge> m_charges;
    uint64_t m_bytes = 0;
    bool m_lastToStop = false;
    static std::atomic<uint32_t> s_count;
    static std::atomic<uint64_t> s_totalBytes;
};

} // namespace RTMP
