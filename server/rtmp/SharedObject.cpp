#include "SharedObject.h"

#include <list>
#include <memory>

#include "AMFString.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"

using namespace NW;
using namespace AMFUtils;

namespace RTMP {

std::atomic<uint32_t> SOHandler::s_count{0};
std::atomic<uint32_t> SharedObject::s_count{0};

namespace {

// Process-wide, under the shared-object lock.
struct SharedObjectRegistry {
    NWMutex lock;
    NWTaskMgr* tasks = nullptr;
    std::map<std::string, SharedObject*> live;
    std::list<SharedObject*> stopping;
    uint32_t nextHandlerId = 0;
};

SharedObjectRegistry& Registry()
{
    static SharedObjectRegistry* registry = new SharedObjectRegistry;  // lives for the process
    return *registry;
}

// Registry lock held.
NWTaskMgr* SharedObjectTasks()
{
    SharedObjectRegistry& registry = Registry();
    if (registry.tasks == nullptr) {
        auto* tasks = new NWTaskMgr;
        if (tasks->Start(2, 0, THREAD_PRIORITY_ABOVE_NORMAL) != 0) {
            NWTaskMgr::Destroy(&tasks);
            return nullptr;
        }
        registry.tasks = tasks;
    }
    return registry.tasks;
}

void FreeRequest(NWEvent* event) { delete static_cast<MSharedObject*>(event->message); }

// The name of a send-message event is its first value, a string.
const AMFString* HandlerName(const MSOEvent& event)
{
    const AMFVar* value = event.Value();
    return value != nullptr && value->TypeId() == kAMFString ? static_cast<const AMFString*>(value) : nullptr;
}

} // namespace

SOHandler::SOHandler(ISOHandler* connection, uint32_t id) : m_connection(connection), m_id(id) { ++s_count; }

SOHandler::~SOHandler() { --s_count; }

void SOHandler::OnMessage(const MSharedObject& message)
{
    MSharedObject* copy = message.Clone();
    copy->m_handlerId = m_id;
    NWMutexLock lock(Registry().lock);
    if (m_object == nullptr || m_object->PostEvent(SharedObject::kEvMessage << 16, copy, 0, 0, FreeRequest) != 0)
        delete copy;
}

SharedObject::SharedObject() : StoppableEventObject("SharedObject") { ++s_count; }

SharedObject::~SharedObject() { --s_count; }

int SharedObject::Init(NWTaskMgr* tasks, const MSharedObject& message)
{
    int result = Start(tasks, "SharedObject");
    if (result != 0) return result;
    m_name = message.m_name;
    m_persistent = message.m_persistent;
    return 0;
}

SOHandler* SharedObject::CreateHandler(ISOHandler* connection, const MSharedObject& message)
{
    if (message.m_name.empty()) return nullptr;
    SharedObjectRegistry& registry = Registry();
    NWMutexLock lock(registry.lock);
    NWTaskMgr* tasks = SharedObjectTasks();
    if (tasks == nullptr) return nullptr;
    SharedObject*& object = registry.live[message.m_name];
    if (object == nullptr) {
        auto* created = new SharedObject;
        if (created->Init(tasks, message) != 0) {
            delete created;
            registry.live.erase(message.m_name);
            return nullptr;
        }
        object = created;
    }
    auto* handler = new SOHandler(connection, registry.nextHandlerId++);
    object->AddHandler(handler);
    return handler;
}

void SharedObject::ReleaseHandler(SOHandler** holder)
{
    if (*holder == nullptr) return;
    {
        SharedObjectRegistry& registry = Registry();
        NWMutexLock lock(registry.lock);
        SharedObject* object = (*holder)->m_object;
        if (object != nullptr && object->RemoveHandler(*holder)) {
            registry.live.erase(object->m_name);
            registry.stopping.push_back(object);
            object->PostEvent(kEvStop << 16, nullptr, 0, 0, nullptr);
        }
    }
    delete *holder;
    *holder = nullptr;
}

void SharedObject::AddHandler(SOHandler* handler)
{
    NWMutexLock lock(m_lock);
    handler->m_object = this;
    m_handlers[handler->m_id] = handler;
}

bool SharedObject::RemoveHandler(SOHandler* handler)
{
    NWMutexLock lock(m_lock);
    m_handlers.erase(handler->m_id);
    handler->m_object = nullptr;
    return m_handlers.empty();
}

void SharedObject::SendToHandlers(const MSharedObject& message, Scope scope)
{
    NWMutexLock lock(m_lock);
    for (const auto& [id, handler] : m_handlers) {
        bool requester = id == message.m_handlerId;
        if (scope == kEveryone || (scope == kRequester) == requester) handler->m_connection->PostSOMessage(message);
    }
}

MSharedObject* SharedObject::Reply(const MSharedObject& request)
{
    auto* reply = new MSharedObject(request.m_amf3);
    reply->m_channel = request.m_channel;
    reply->m_timestamp = request.m_timestamp;
    reply->m_streamId = request.m_streamId;
    reply->m_name = request.m_name;
    reply->m_version = request.m_version;
    reply->m_persistent = request.m_persistent;
    reply->m_handlerId = request.m_handlerId;
    return reply;
}

void SharedObject::OnRequest(const MSharedObject& request)
{
    for (const MSOEvent* event : request.Events()) {
        switch (event->m_type) {
        case MSOEvent::kUse: {
            std::unique_ptr<MSharedObject> reply(Reply(request));
            reply->AddEvent(new MSOEvent(MSOEvent::kUseSuccess));
            reply->AddEvent(new MSOEvent(MSOEvent::kClear));
            auto* initialize = new MSOEvent(MSOEvent::kSendMessage);
            initialize->SetName("onInitialize");
            initialize->AddValue(m_data.Clone());
            reply->AddEvent(initialize);
            SendToHandlers(*reply, kRequester);
            break;
        }
        case MSOEvent::kRequestChange: {
            if (event->Name() == nullptr) break;
            m_data.Set(event->Name(), event->Value() != nullptr ? event->Value()->Clone() : nullptr);
            ++m_version;
            std::unique_ptr<MSharedObject> change(Reply(request));
            change->m_version = m_version;
            auto* changed = new MSOEvent(MSOEvent::kChange);
            changed->SetName(event->Name());
            changed->SetValue(event->Value() != nullptr ? event->Value()->Clone() : nullptr);
            change->AddEvent(changed);
            SendToHandlers(*change, kAllButRequester);
            std::unique_ptr<MSharedObject> success(Reply(request));
            success->m_version = m_version;
            auto* done = new MSOEvent(MSOEvent::kSuccess);
            done->SetName(event->Name());
            success->AddEvent(done);
            SendToHandlers(*success, kRequester);
            break;
        }
        case MSOEvent::kSendMessage: {
            if (HandlerName(*event) == nullptr) return;
            std::unique_ptr<MSharedObject> message(Reply(request));
            message->AddEvent(event->Clone());
            SendToHandlers(*message, kEveryone);
            break;
        }
        case MSOEvent::kRequestRemove: {
            if (event->Name() == nullptr) return;
            m_data.Remove(event->Name());
            ++m_version;
            // The other clients drop their copy of the property too.
            std::unique_ptr<MSharedObject> removed(Reply(request));
            removed->m_version = m_version;
            auto* remove = new MSOEvent(MSOEvent::kRemove);
            remove->SetName(event->Name());
            removed->AddEvent(remove);
            SendToHandlers(*removed, kAllButRequester);
            break;
        }
        default: break;
        }
    }
}

void SharedObject::OnEvent(NWEvent* event)
{
    switch (event->type >> 16) {
    case kEvMessage:
        if (auto* request = static_cast<MSharedObject*>(event->message)) OnRequest(*request);
        break;
    case kEvStop: RequestStop(); break;
    default: nw_event_invoke(event); break;
    }
}

void SharedObject::OnShutdown()
{
    NWMutexLock lock(Registry().lock);
    Registry().stopping.remove(this);
}

} // namespace RTMP
