/*
 * Runs the engine's command protocol and turns its logs, errors and state changes into sink
 * events. A public call hands a code to the engine thread and waits for its reply; ThreadProc
 * refuses everything until kInitialize, then serves one command at a time. Stop and Shutdown first
 * bring that thread back to its idle wait and only then touch the graph on the caller's thread.
 * Log lines and reports go straight to the sink on whichever thread produced them, so the sink
 * must outlive the engine.
 */
#include "engine/VendaroCore.h"

#include <new>

#include "engine/CoreErrorText.h"
#include "engine/LogStamp.h"
#include "engine/TextConversion.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {


}  // namespace

VendaroCore::VendaroCore(IVendaroCoreSink* sink) : m_pSink(sink), m_OutputManager(this) {
  PublishTimecodeHandlers(&m_timecodeHandlers);
  GetDefaultSettings(m_Config);
  // The thread starts last, when the settings hold their defaults and the members it uses exist.
  Create();
}

VendaroCore::~VendaroCore() {
  // Tell the thread to end in whatever state it waits, then join it while this object is whole.
  CallWorker(kShutdown);
  Close();
  // Withdrawing takes the list's lock, so a timecode callback still in progress finishes before
  // the list is destroyed.
  WithdrawTimecodeHandlers(&m_timecodeHandlers);
}

bool VendaroCore::Started() { return ThreadExists(); }

HRESULT VendaroCore::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == uuidof<ICoreSettings>()) {
    *ppv = static_cast<ICoreSettings*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == uuidof<publish::IConnectionConfig>()) return m_OutputManager.QueryInterface(riid, ppv);
  if (riid == uuidof<publish::IAutoAdjustConfig>()) {
    *ppv = static_cast<publish::IAutoAdjustConfig*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == uuidof<publish::IFileConfig>()) {
    *ppv = static_cast<publish::IFileConfig*>(&m_OutputManager);
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG VendaroCore::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG VendaroCore::Release() {
  const int32_t count = --m_refCount;
  // Reaching zero deletes nothing: DestroyVendaroCore ends the engine's life, and interfaces
  // obtained from it must not be used afterwards.
  return count > 0 ? static_cast<ULONG>(count) : 0;
}

HRESULT VendaroCore::Initialize() { return CallWorker(kInitialize); }

HRESULT VendaroCore::Start() { return CallWorker(kStart); }

HRESULT VendaroCore::SendCommand(DWORD code, void* data) { return CallWorkerWithData(code, data); }

HRESULT VendaroCore::Stop() {
  const HRESULT reply = CallWorker(kStop);
  // The thread answers this before kInitialize; no encoding can be running then, so neither the
  // stop nor its event follows.
  if (reply == E_UNEXPECTED) return reply;
  const HRESULT result = StopEncoding();
  SendEvent(u"DShowEvent", result < 0 ? u"Graph.Stop.Failed" : u"Graph.Stop.Success");
  return result;
}

HRESULT VendaroCore::Shutdown() {
  // Leave a running loop first, so that the teardown never pulls the graph from under it.
  CallWorker(kStop);
  DestroyGraph();
  const HRESULT reply = CallWorker(kShutdown);
  Close();
  return reply;
}

DWORD VendaroCore::ThreadProc() {
  for (;;) {
    const DWORD code = GetRequest();
    if (code == kInitialize) break;
    Reply(E_UNEXPECTED);
    // A caller that gives up before initialising must still be able to end the engine.
    if (code == kShutdown) return 0;
  }
  Reply(S_OK);
  for (;;) {
    switch (GetRequest()) {
      case kStop:
        Reply(S_OK);
        break;
      case kStart:
        // The reply comes before the run because RunGraph holds this thread until the loop ends.
        // Start therefore reports only that the command was taken, not whether the graph ran.
        Reply(S_OK);
        RunGraph();
        break;
      case kShutdown:
        // The caller is released before the disconnects; it waits for them in Close, which joins
        // this thread.
        Reply(S_OK);
        m_OutputManager.DisconnectAll(kDisconnectRelease);
        m_OutputManager.DisconnectServers();
        return 0;
      default:
        Reply(E_NOTIMPL);
        break;
    }
  }
}

void VendaroCore::SendEvent(const char16_t* category, const char16_t* name, const char16_t* text1,
                            const char16_t* text2) {
  m_pSink->OnEvent(category, name, text1, text2);
}

void VendaroCore::FileLog(const std::u16string& text) {
  SendEvent(u"Log", u"FileLog", StampLogLine(std::time(nullptr), text).c_str());
}

void VendaroCore::OnAvLog(lvvendor::AvLogLevel level, const std::string& line) {
  const char16_t* kind = level == lvvendor::AvLogLevel::kError     ? u"error"
                         : level == lvvendor::AvLogLevel::kWarning ? u"warning"
                                                                   : u"info";
  FileLog(u"libavcodec " + std::u16string(kind) + u": " + ToWideString(line.c_str()));
}

void VendaroCore::DisplayLog(const std::u16string& text) {
  const std::u16string line = StampLogLine(std::time(nullptr), text);
  // FileLog gets the bare text because it adds its own stamp; passing the stamped line would stamp
  // it twice.
  FileLog(text);
  SendEvent(u"Log", u"DisplayLog", line.c_str());
}

void VendaroCore::LogFailure(HRESULT hr, const std::u16string& call) {
  FileLog(FormatUtf16(u"Failed with error %x:", static_cast<unsigned>(hr)) + call);
}

void VendaroCore::ReportError(LONG code, const void* first, const void* second, const void* third) {
  const CoreErrorText text = ErrorTextFor(code, first, second, third, m_lastConnectionState);
  // An unknown code is logged in hexadecimal, so -1 reads 0xffffffff; the error event below does
  // not depend on whether the code is known.
  if (!text.known) {
    DisplayLog(FormatUtf16(u"Error code = 0x%x. ", static_cast<unsigned>(code)) + text.message);
  }
  if (!text.title.empty() || !text.message.empty()) {
    SendEvent(u"DShowEvent", u"Error", text.title.c_str(), text.message.c_str());
  }
}

void VendaroCore::OnLog(const char* text) { DisplayLog(ToWideString(text)); }

void VendaroCore::OnStateChanged() { SendEvent(u"ConnectionEvents", u"StateChange"); }

void VendaroCore::OnReconnectEnded(std::string url, bool reconnectionDisabled) {
  std::string primary;
  std::string backup;
  {
    // The URLs are copied under the lock, so the comparisons below need not hold it.
    ryxcommon::OS::Lock guard(&m_configLock);
    // Any role other than "Primary" counts as the backup, and of several servers with the same
    // role the last one counts.
    for (const ServerSettings& server : m_Config.servers) {
      (server.role == u"Primary" ? primary : backup) = ToNarrowString(server.url);
    }
  }
  if (url == primary) {
    m_primaryGaveUp = true;
  } else if (url == backup) {
    m_backupGaveUp = true;
  }
  // Stored even when the URL matches neither server; ReportError passes it on when it chooses the
  // text.
  m_lastConnectionState = reconnectionDisabled;
}

}  // namespace VDCore

void CreateVendaroCore(VDCore::IVendaroCore** core, VDCore::IVendaroCoreSink* sink) {
  // The out pointer is the only report to the caller: it stays null when the sink is missing,
  // memory runs out or the thread did not start.
  if (!core) return;
  *core = nullptr;
  if (!sink) return;
  auto* engine = new (std::nothrow) VDCore::VendaroCore(sink);
  if (!engine) return;
  if (!engine->Started()) {
    delete engine;
    return;
  }
  *core = engine;
}

void DestroyVendaroCore(VDCore::IVendaroCore* core) {
  if (!core) return;
  // Shutdown takes the graph down and ends the thread while the object is still whole; its result
  // is not passed on.
  core->Shutdown();
  delete core;
}
