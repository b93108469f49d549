/*
 * Runs server modules on executor tasks and links them to client connections through handlers. A
 * call is cloned, stamped with the handler's id and queued to the executor; replies go back
 * through Send, which picks handlers by that id. The registry lock guards the executor table and
 * the link from handler to executor, while m_lock guards an executor's handler map. Where both are
 * needed, the registry lock is taken first.
 */
#include "CmdExecutor.h"

#include <vector>

#include "ImageSender.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"

using namespace NW;

namespace RTMP {

namespace {

struct ExecutorRegistry {
    NWMutex lock;
    NWTaskMgr* tasks = nullptr;
    std::map<std::string, CmdExecutor*> executors;
    uint32_t nextHandlerId = 0;
};

ExecutorRegistry& Registry()
{
    static ExecutorRegistry* registry = new ExecutorRegistry;  // executors live for the process
    return *registry;
}

// Registry lock held.
NWTaskMgr* ExecutorTasks()
{
    ExecutorRegistry& registry = Registry();
    if (registry.tasks == nullptr) {
        auto* tasks = new NWTaskMgr;
        if (tasks->Start(2, 0, THREAD_PRIORITY_ABOVE_NORMAL) != 0) {
            NWTaskMgr::Destroy(&tasks);
            return nullptr;
        }
        // Set before the modules are registered, because RegisterModule calls back into this
        // function and would otherwise start another task manager. It also takes the registry lock
        // again on the same thread, so that mutex must allow its holder to re-enter.
        registry.tasks = tasks;
        // The built-in modules come with the runtime; a failed registration deletes its module.
        CmdExecutor::RegisterModule(new ImageSender);
        CmdExecutor::RegisterModule(new AdminSvr);
    }
    return registry.tasks;
}

void FreeCall(NWEvent* event) { delete static_cast<MCommand*>(event->message); }

} // namespace

void CEHandler::Call(const MCommand& message)
{
    MCommand* call = message.Clone();
    call->m_handlerId = m_id;
    NWMutexLock lock(Registry().lock);
    // FreeCall goes along with the event to delete the clone; when nothing was posted, the clone
    // is still owned here.
    if (m_executor == nullptr || m_executor->PostEvent(CmdExecutor::kEvCall << 16, call, 0, 0, FreeCall) != 0)
        delete call;
}

void CEHandler::NotifySent(uint32_t value)
{
    NWMutexLock lock(Registry().lock);
    // The message pointer carries the handler id itself, not an address, so there is no free
    // function.
    if (m_executor != nullptr)
        m_executor->PostEvent(CmdExecutor::kEvSent << 16, reinterpret_cast<void*>(uintptr_t(m_id)), value, 0, nullptr);
}

CmdExecutor::CmdExecutor(IModule* module) : StoppableEventObject("CmdExecutor"), m_module(module) {}

CmdExecutor::~CmdExecutor()
{
    delete m_module;
}

int CmdExecutor::Init(NWTaskMgr* tasks)
{
    int result = Start(tasks, "CmdExecutor");
    if (result == 0) m_name = m_module->GetName();
    return result;
}

int CmdExecutor::RegisterModule(IModule* module)
{
    if (module == nullptr) return 34;
    NWMutexLock lock(Registry().lock);
    NWTaskMgr* tasks = ExecutorTasks();
    auto* executor = new CmdExecutor(module);
    int result = tasks != nullptr ? executor->Init(tasks) : 1;
    if (result != 0) {
        // Deletes the module too, through the destructor.
        delete executor;
        return result;
    }
    // A second module of the same name takes over the entry, and new clients reach that one.
    Registry().executors[executor->m_name] = executor;
    // Posted while the registry lock is held, so no handler can exist yet and the start event is
    // queued ahead of any client's call.
    executor->PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr);
    return 0;
}

CEHandler* CmdExecutor::CreateHandler(ICEHandler* connection, const char* application)
{
    if (application == nullptr) return nullptr;
    NWMutexLock lock(Registry().lock);
    if (ExecutorTasks() == nullptr) return nullptr;
    auto it = Registry().executors.find(application);
    if (it == Registry().executors.end()) return nullptr;
    auto* handler = new CEHandler(connection, Registry().nextHandlerId++);
    it->second->AddHandler(handler);
    return handler;
}

void CmdExecutor::ReleaseHandler(CEHandler** holder)
{
    if (*holder == nullptr) return;
    {
        NWMutexLock lock(Registry().lock);
        // Unlinking comes before the delete: Send walks the handler map under m_lock and must not
        // meet a freed handler. A null m_executor means the executor has already shut down.
        if ((*holder)->m_executor != nullptr) (*holder)->m_executor->RemoveHandler(*holder);
    }
    delete *holder;
    *holder = nullptr;
}

void CmdExecutor::AddHandler(CEHandler* handler)
{
    NWMutexLock lock(m_lock);
    handler->m_executor = this;
    m_handlers[handler->m_id] = handler;
}

void CmdExecutor::RemoveHandler(CEHandler* handler)
{
    NWMutexLock lock(m_lock);
    m_handlers.erase(handler->m_id);
    // Runs directly on the releasing thread with both locks held, not as an event on the
    // executor's task.
    m_module->OnClientLeft(handler->m_id);
}

void CmdExecutor::Send(const MCommand& message, int scope)
{
    NWMutexLock lock(m_lock);
    uint32_t caller = message.m_handlerId;
    for (const auto& [id, handler] : m_handlers) {
        // Any scope other than kCaller and kOthers reaches all handlers.
        bool wanted = scope == kCaller ? id == caller : scope == kOthers ? id != caller : true;
        if (wanted) handler->m_connection->PostModuleMessage(message, 0);
    }
}

void CmdExecutor::OnEvent(NWEvent* event)
{
    switch (event->type >> 16) {
    case kEvStart:
        // When Start fails, OnStarted is not called.
        if (m_module->Start(this) != 0 || m_module->OnStarted() != 0) RequestStop();
        break;
    case kEvCall:
        if (auto* call = static_cast<MCommand*>(event->message)) m_module->OnCall(*call);
        break;
    case kEvSent:
        m_module->OnSent(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event->message)), event->value);
        break;
    case kEvStop: RequestStop(); break;
    default: nw_event_invoke(event); break;
    }
}

void CmdExecutor::OnShutdown()
{
    NWMutexLock lock(Registry().lock);
    auto it = Registry().executors.find(m_name);
    // The entry may by now belong to a later module of the same name, which must stay registered.
    if (it != Registry().executors.end() && it->second == this) Registry().executors.erase(it);
    // Handlers belong to their connections and outlive the executor; with the link cleared, their
    // later calls are dropped.
    for (auto& [id, handler] : m_handlers) handler->m_executor = nullptr;
}

} // namespace RTMP
