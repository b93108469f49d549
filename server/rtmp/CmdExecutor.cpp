#include "CmdExecutor.h"

#include <exception>
#include <vector>

#include "ImageSender.h"
#include "NWMP/NWLogFunctions.h"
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
    if (m_executor == nullptr || m_executor->PostEvent(CmdExecutor::kEvCall << 16, call, 0, 0, FreeCall) != 0)
        delete call;
}

void CEHandler::NotifySent(uint32_t value)
{
    NWMutexLock lock(Registry().lock);
    if (m_executor != nullptr)
        m_executor->PostEvent(CmdExecutor::kEvSent << 16, reinterpret_cast<void*>(uintptr_t(m_id)), value, 0, nullptr);
}

CmdExecutor::CmdExecutor(IModule* module) : m_module(module) {}

CmdExecutor::~CmdExecutor()
{
    delete m_module;
}

int CmdExecutor::Init(NWTaskMgr* tasks)
{
    int result = Attach(tasks);
    if (result != 0) return result;
    result = GetTask()->AddHandler(_ShutdownCallback, this);
    if (result != 0) {
        Detach();
        return result;
    }
    GetTask()->SetName("CmdExecutor", this);
    m_name = m_module->GetName();
    return 0;
}

int CmdExecutor::RegisterModule(IModule* module)
{
    if (module == nullptr) return 34;
    NWMutexLock lock(Registry().lock);
    NWTaskMgr* tasks = ExecutorTasks();
    auto* executor = new CmdExecutor(module);
    int result = tasks != nullptr ? executor->Init(tasks) : 1;
    if (result != 0) {
        delete executor;
        return result;
    }
    Registry().executors[executor->m_name] = executor;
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
    m_module->OnClientLeft(handler->m_id);
}

void CmdExecutor::Send(const MCommand& message, int scope)
{
    NWMutexLock lock(m_lock);
    uint32_t caller = message.m_handlerId;
    for (const auto& [id, handler] : m_handlers) {
        bool wanted = scope == kCaller ? id == caller : scope == kOthers ? id != caller : true;
        if (wanted) handler->m_connection->PostModuleMessage(message, 0);
    }
}

bool CmdExecutor::_EventProc(NWEvent* event)
{
    NWMutexLock lock(m_lock);
    if (Step() != 0) return true;
    try {
        switch (event->type >> 16) {
        case kEvStart:
            if (m_module->Start(this) != 0 || m_module->OnStarted() != 0) m_target = 0;
            break;
        case kEvCall:
            if (auto* call = static_cast<MCommand*>(event->message)) m_module->OnCall(*call);
            break;
        case kEvSent:
            m_module->OnSent(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event->message)), event->value);
            break;
        case kEvStop: m_target = 0; break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::CmdExecutor::_EventProc", "Unexpected error occured!");
    }
    Step();
    return true;
}

int CmdExecutor::Step()
{
    if (m_target >= m_state) return 0;
    if (m_state == kRunning) {
        m_state = kStopped;
        Detach();
    }
    return 1;
}

void CmdExecutor::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    auto* self = static_cast<CmdExecutor*>(record->m_context);
    record->Free();
    try {
        NWMutexLock lock(Registry().lock);
        auto it = Registry().executors.find(self->m_name);
        if (it != Registry().executors.end() && it->second == self) Registry().executors.erase(it);
        for (auto& [id, handler] : self->m_handlers) handler->m_executor = nullptr;
        // Events that came after the stop are not delivered; their messages are freed.
        self->DropPendingEvents();
        delete self;
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::CmdExecutor::_ShutdownCallback", "Unexcepted error occurred!");
    }
}

} // namespace RTMP
