/*
 * Lets connections share named property sets: a client's message is copied, stamped with its
 * handler's id and posted to the shared object, which applies the events on its own task and posts
 * answers back to the handlers in scope. A registry under one process-wide lock maps names to
 * running objects and lists those that are stopping. That lock is taken before an object's own
 * lock, so code that runs inside an event must not take it. Stored properties are charged in bytes
 * to the object, to the connection that last set them and to the process.
 */
#include "SharedObject.h"

#include <list>
#include <memory>

#include "AMFContext.h"
#include "AMFString.h"
#include "ClientLogRate.h"
#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"

using namespace NW;
using namespace AMFUtils;

namespace RTMP {

std::atomic<uint32_t> SOHandler::s_count{0};
std::atomic<uint32_t> SharedObject::s_count{0};
std::atomic<uint64_t> SharedObject::s_totalBytes{0};

namespace {

// Process-wide, under the shared-object lock.
struct SharedObjectRegistry {
    NWMutex lock;
    NWTaskMgr* tasks = nullptr;
    // An object is here while it has handlers. It moves to "stopping" under the same hold of the
    // lock that removes its last handler, and leaves that list in OnShutdown.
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
            // The registry keeps its null pointer, so the next CreateHandler tries to start a
            // manager again.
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

// What a property holds: its name and its value as encoded.
uint64_t PropertyBytes(const char* name, AMFVar* value)
{
    NWBuffer encoded;
    NWBufferWriter out(&encoded, false);
    AMFContext context;
    out.SetContext(&context);
    if (value != nullptr) value->Write(out);
    // A name of 5 characters without a value counts 5 bytes; a value adds its encoded length.
    return std::string(name).size() + encoded.GetReadable();
}

} // namespace

SOHandler::SOHandler(ISOHandler* connection, std::shared_ptr<SOUsage> usage, uint32_t id)
    : m_connection(connection), m_usage(std::move(usage)), m_id(id)
{
    ++s_count;
}

SOHandler::~SOHandler() { --s_count; }

void SOHandler::OnMessage(const MSharedObject& message)
{
    MSharedObject* copy = message.Clone();
    copy->m_handlerId = m_id;
    // ReleaseHandler clears m_object under this lock, and a stopping object must take it in
    // OnShutdown before it is deleted, so the object cannot vanish between the check and the post.
    NWMutexLock lock(Registry().lock);
    // A failed post leaves the copy with this method; after a successful one it belongs to the
    // event, which has FreeRequest to free it.
    if (m_object == nullptr || m_object->PostEvent(SharedObject::kEvMessage << 16, copy, 0, 0, FreeRequest) != 0)
        delete copy;
}

SharedObject::SharedObject() : StoppableEventObject("SharedObject") { ++s_count; }

SharedObject::~SharedObject()
{
    // A usage can outlive its connection and be charged by other objects too, so only this
    // object's share is taken off.
    for (auto& [name, charge] : m_charges) charge.usage->bytes -= charge.bytes;
    s_totalBytes -= m_bytes;
    --s_count;
    // The last of a wave of shared objects gone: their blocks go back to the system.
    if (m_lastToStop) {
        // Members are destroyed only after this body ends, so they are emptied here, before the
        // unused blocks are released.
        m_data.Clear();
        m_charges.clear();
        NWFixedAlloc::ReleaseUnusedInAll();
    }
}

int SharedObject::Init(NWTaskMgr* tasks, const MSharedObject& message)
{
    // The object is not in the registry yet, so no handler can post to it before its name is set.
    int result = Start(tasks, "SharedObject");
    if (result != 0) return result;
    m_name = message.m_name;
    m_persistent = message.m_persistent;
    return 0;
}

SOHandler* SharedObject::CreateHandler(ISOHandler* connection, std::shared_ptr<SOUsage> usage,
                                       const MSharedObject& message)
{
    if (message.m_name.empty()) return nullptr;
    SharedObjectRegistry& registry = Registry();
    NWMutexLock lock(registry.lock);
    NWTaskMgr* tasks = SharedObjectTasks();
    if (tasks == nullptr) return nullptr;
    // Those shutting down count too: their memory is not yet given back.
    if (registry.live.find(message.m_name) == registry.live.end() &&
        registry.live.size() + registry.stopping.size() >= kMaxSharedObjects)
        return nullptr;
    // For a new name this adds a null entry. A failed start erases it again, so no null pointer is
    // left in the table when the lock is released.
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
    auto* handler = new SOHandler(connection, std::move(usage), registry.nextHandlerId++);
    object->AddHandler(handler);
    return handler;
}

// Removing the last handler, leaving the live table and posting the stop happen under one hold of
// the registry lock, so CreateHandler cannot join an object that is about to stop. A client that
// uses the name right afterwards gets a new, empty object, even while the old one is still
// shutting down.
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
    // Events are handled under this same lock, so this waits for one in progress. Afterwards
    // SendToHandlers can no longer reach the handler or its connection, and the caller may delete
    // it.
    NWMutexLock lock(m_lock);
    m_handlers.erase(handler->m_id);
    handler->m_object = nullptr;
    return m_handlers.empty();
}

void SharedObject::SendToHandlers(const MSharedObject& message, Scope scope)
{
    // During a request _EventProc already holds this lock on the same thread, so the mutex has to
    // allow being taken twice.
    NWMutexLock lock(m_lock);
    for (const auto& [id, handler] : m_handlers) {
        bool requester = id == message.m_handlerId;
        // With handlers 4, 7 and 9 and a request from 7, kRequester reaches only 7, and
        // kAllButRequester reaches 4 and 9.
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
    // This is the version the client sent; OnRequest overwrites it in the answers to changes and
    // removes.
    reply->m_version = request.m_version;
    reply->m_persistent = request.m_persistent;
    reply->m_handlerId = request.m_handlerId;
    return reply;
}

MSharedObject* SharedObject::Refusal(const MSharedObject& request, const char* code)
{
    MSharedObject* reply = Reply(request);
    auto* status = new MSOEvent(MSOEvent::kStatus);
    status->SetName(code);
    status->SetValue(new AMFString("error"));
    reply->AddEvent(status);
    return reply;
}

std::shared_ptr<SOUsage> SharedObject::UsageOf(uint32_t handlerId)
{
    NWMutexLock lock(m_lock);
    auto found = m_handlers.find(handlerId);
    // Null when the handler was released while its request was still waiting; SetProperty then
    // refuses the change.
    return found != m_handlers.end() ? found->second->m_usage : nullptr;
}

// The old charge of the name is taken off before the bounds are checked, so replacing a value
// needs room only for the difference. If one connection's property of 100 bytes is overwritten by
// another with 40, the object's sum falls by 60, the first usage falls by 100 and the second rises
// by 40.
bool SharedObject::SetProperty(const MSharedObject& request, const MSOEvent& event)
{
    std::shared_ptr<SOUsage> usage = UsageOf(request.m_handlerId);
    if (usage == nullptr) return false;
    uint64_t bytes = PropertyBytes(event.Name(), event.Value());
    Charge& charge = m_charges[event.Name()];
    // Bytes charged to another connection are not part of this usage, so subtracting them here
    // would make the unsigned sum wrong.
    uint64_t own = charge.usage == usage ? charge.bytes : 0;
    if (m_bytes - charge.bytes + bytes > kMaxObjectBytes || usage->bytes - own + bytes > kMaxConnectionBytes ||
        s_totalBytes - charge.bytes + bytes > kMaxTotalBytes) {
        // The lookup above made an empty entry for a new name. It must not stay, because
        // RemoveProperty and the destructor use the usage pointer without a check.
        if (charge.usage == nullptr) m_charges.erase(event.Name());
        return false;
    }
    if (charge.usage != nullptr) charge.usage->bytes -= charge.bytes;
    m_bytes = m_bytes - charge.bytes + bytes;
    s_totalBytes = s_totalBytes - charge.bytes + bytes;
    charge.usage = usage;
    charge.bytes = bytes;
    usage->bytes += bytes;
    m_data.Set(event.Name(), event.Value() != nullptr ? event.Value()->Clone() : nullptr);
    return true;
}

void SharedObject::RemoveProperty(const char* name)
{
    m_data.Remove(name);
    auto found = m_charges.find(name);
    // An unknown name changes no sums, though OnRequest still raises the version and tells the
    // other clients.
    if (found == m_charges.end()) return;
    found->second.usage->bytes -= found->second.bytes;
    m_bytes -= found->second.bytes;
    s_totalBytes -= found->second.bytes;
    m_charges.erase(found);
}

void SharedObject::OnRequest(const MSharedObject& request)
{
    for (const MSOEvent* event : request.Events()) {
        switch (event->m_type) {
        case MSOEvent::kUse: {
            std::unique_ptr<MSharedObject> reply(Reply(request));
            // The clear goes ahead of the full property set, so that it cannot wipe the values the
            // requester is being given.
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
            if (!SetProperty(request, *event)) {
                static ClientLogRate rate("RTMP::SharedObject::OnRequest");
                if (rate.Admit())
                    nw_log_warning(__FILE__, __LINE__, "RTMP::SharedObject::OnRequest",
                                   "Change of property %s of shared object %s refused: its bytes pass a limit",
                                   event->Name(), m_name.c_str());
                std::unique_ptr<MSharedObject> refusal(Refusal(request, "SharedObject.NoWriteAccess"));
                SendToHandlers(*refusal, kRequester);
                break;
            }
            // Only an accepted change gets here. The others' kChange and the requester's kSuccess
            // carry the same new number: after version 4, both say 5.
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
            // This leaves the whole request: events after the one without a string name are
            // dropped, while those before it have already taken effect.
            if (HandlerName(*event) == nullptr) return;
            std::unique_ptr<MSharedObject> message(Reply(request));
            message->AddEvent(event->Clone());
            SendToHandlers(*message, kEveryone);
            break;
        }
        case MSOEvent::kRequestRemove: {
            if (event->Name() == nullptr) return;
            RemoveProperty(event->Name());
            ++m_version;
            // The other clients drop their copy of the property too.
            std::unique_ptr<MSharedObject> removed(Reply(request));
            removed->m_version = m_version;
            auto* remove = new MSOEvent(MSOEvent::kRemove);
            remove->SetName(event->Name());
            removed->AddEvent(remove);
            // The requester itself gets no answer to its remove.
            SendToHandlers(*removed, kAllButRequester);
            break;
        }
        default: break;
        }
    }
}

void SharedObject::OnEvent(NWEvent* event)
{
    // The event's kind sits above the low 16 bits: kEvMessage is posted as 0x10000 and reads back
    // as 1 here.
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
    // True when no other object is still stopping. The destructor reads it later, so the memory is
    // given back without holding this lock.
    m_lastToStop = Registry().stopping.empty();
}

} // namespace RTMP
