#pragma once
// Server modules: in-process applications that clients reach by connecting to the module's name
// and sending calls. Each registered module runs on its own executor task, one operation at a
// time; each connection to it holds a handler that carries its calls there and the module's
// replies back as events posted to the connection.
#include <cstdint>
#include <map>
#include <string>

#include "MCommand.h"
#include "NWMP/NWMutex.h"
#include "StoppableEventObject.h"

namespace RTMP {

class IModResponder {
public:
    enum Scope : int { kCaller = 1, kOthers = 2, kEveryone = 3 };
    virtual ~IModResponder() = default;
    // The reply goes to the client whose handler id the message carries (kCaller), to every
    // other client of the module (kOthers) or to all of them.
    virtual void Send(const MCommand& message, int scope) = 0;
};

class IModule {
public:
    virtual ~IModule() = default;
    // Non-zero stops the executor.
    virtual int Start(IModResponder* responder) = 0;
    virtual int OnStarted() = 0;
    // The message carries the caller's handler id.
    virtual void OnCall(MCommand& message) = 0;
    // A reply to that client has been handed to its socket.
    virtual void OnSent(uint32_t handlerId, uint32_t value) = 0;
    // Also the application name that clients connect to.
    virtual const char* GetName() = 0;
    virtual void OnClientLeft(uint32_t handlerId) = 0;
};

// The connection side of a module client.
class ICEHandler {
public:
    virtual ~ICEHandler() = default;
    // Posts the reply to the connection; with flag 0 the module hears when it has gone out.
    virtual void PostModuleMessage(const MCommand& reply, uint32_t flag) = 0;
};

class CmdExecutor;

class CEHandler {
public:
    CEHandler(ICEHandler* connection, uint32_t id) : m_connection(connection), m_id(id) {}
    void Call(const MCommand& message);
    void NotifySent(uint32_t value);
    uint32_t GetId() const { return m_id; }

private:
    friend class CmdExecutor;

    ICEHandler* m_connection;
    CmdExecutor* m_executor = nullptr;
    uint32_t m_id;
};

class CmdExecutor : public StoppableEventObject, public IModResponder {
public:
    enum Event : uint32_t { kEvStart = 1, kEvCall = 2, kEvSent = 3, kEvStop = 4 };

    // Takes the module. 34 for none, else 0 or the code of the failed step (the module is then
    // deleted).
    static int RegisterModule(IModule* module);
    // Null when the application is no registered module (names match exactly).
    static CEHandler* CreateHandler(ICEHandler* connection, const char* application);
    static void ReleaseHandler(CEHandler** holder);

    void Send(const MCommand& message, int scope) override;

    ~CmdExecutor() override;

protected:
    void OnEvent(NW::NWEvent* event) override;
    void OnShutdown() override;

private:
    friend class CEHandler;

    explicit CmdExecutor(IModule* module);
    int Init(NW::NWTaskMgr* tasks);
    void AddHandler(CEHandler* handler);
    void RemoveHandler(CEHandler* handler);

    std::string m_name;
    std::map<uint32_t, CEHandler*> m_handlers;
    IModule* m_module;
};

} // namespace RTMP
