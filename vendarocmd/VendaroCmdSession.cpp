// The command thread and the session's stop sequences.
#include "media/framework/ProgramFolders.h"
#include "platform/vendor/Trackora.h"
#include "vendarocmd/VendaroCmd.h"

DWORD CVendaroCmd::Run() {
  uint32_t code = 0;
  bool needsAnswer = false;
  while (m_commands.Take(code, needsAnswer))
    if (!Serve(code, needsAnswer) || m_exit) break;
  // Whatever still comes (an engine event, a tick) is dropped from now on.
  m_commands.Close();
  return 0;
}

namespace {

// The commands answered before their handler runs, so that the handler may wait for the engine
// or the timer thread that sent them.
struct CommandHandler {
  uint32_t code;
  void (CVendaroCmd::*handler)();
};

constexpr CommandHandler kHandlers[] = {
    {CVendaroCmd::kBufferLimitReached, &CVendaroCmd::OnEncodingError},
    {CVendaroCmd::kWrongSampleTimestamp, &CVendaroCmd::OnSessionStopped},
    {CVendaroCmd::kH264InternalError, &CVendaroCmd::OnSessionStopped},
    {CVendaroCmd::kInsufficientDiskSpace, &CVendaroCmd::OnSessionStopped},
    {CVendaroCmd::kNoOutput, &CVendaroCmd::OnSessionStopped},
    {CVendaroCmd::kPoll, &CVendaroCmd::PollRegistryCommands},
    {CVendaroCmd::kDeviceLost, &CVendaroCmd::OnDeviceLost},
    {CVendaroCmd::kDeviceAttached, &CVendaroCmd::OnDeviceAttached},
    {CVendaroCmd::kRunFailed, &CVendaroCmd::StopAndShutdown},
    {CVendaroCmd::kAbort, &CVendaroCmd::ShutdownEngine},
    {CVendaroCmd::kStopSignalled, &CVendaroCmd::StopOnRequest},
};

}  // namespace

bool CVendaroCmd::Serve(uint32_t code, bool needsAnswer) {
  const auto answer = [&](LONG value) {
    if (needsAnswer) m_commands.Answer(value);
  };
  // The start and the stop for a restart tell their sender how they went.
  if (code == kStartEncoding || code == kStopForRestart) {
    answer(code == kStartEncoding ? StartEncoding() : StopEncodingForRestart());
    return true;
  }
  for (const CommandHandler& entry : kHandlers) {
    if (entry.code != code) continue;
    answer(0);
    (this->*entry.handler)();
    return code != kAbort;
  }
  answer(E_NOTIMPL);
  return true;
}

HRESULT CVendaroCmd::StartCommandThread() {
  if (!Create()) return E_FAIL;
  m_commandThreadStarted = true;
  return CallCommand(kStartEncoding);
}

void CVendaroCmd::AbortCommandThread() {
  // A thread that has ended has closed its queue, so the call comes back at once.
  if (ThreadExists()) CallCommand(kAbort);
  Close();
}

void CVendaroCmd::OnTimer(uint32_t id) {
  if (id == kPollTimerId) PostCommand(kPoll);
}

HRESULT CVendaroCmd::StopEncoding() {
  m_timerService->RemoveTimer(kPollTimerId);
  UnregisterInstance();
  if (m_engine != nullptr) m_engine->Stop();
  if (UTGetOptIn() == 1) ReportUsageStatistics();
  if (!m_statusText.empty()) {
    Log(m_statusText);
    m_statusText.clear();
  }
  m_usageReporter.CloseSession();
  return 0;
}

void CVendaroCmd::StopAndEnd() {
  StopRestartTimer();
  StopAndShutdown();
  // Whatever profile the session came from, the next run without one starts from this one.
  std::u16string path;
  GetStartupProfilePath(path, true);
  m_profile.SetPath(path);
  if (FAILED(m_profile.SaveToFile())) Log(u"The profile could not be saved to " + path + u".");
}

void CVendaroCmd::StopAndShutdown() {
  StopEncoding();
  if (m_engine != nullptr) m_engine->Shutdown();
  m_exit = true;
}

void CVendaroCmd::ShutdownEngine() {
  if (m_engine != nullptr) m_engine->Shutdown();
}

void CVendaroCmd::PollRegistryCommands() {
  PrintStatistics();
  // Without a registry line of its own there is no command to read and no stop request.
  bool dvrStart = false;
  bool dvrStop = false;
  bool dvrState = false;
  if (ReadOwnCommand(dvrStart, dvrStop, dvrState)) {
    if (dvrStart || dvrStop)
      RunDvrCommand(dvrStart, dvrStop);
    else if (dvrState)
      RunDvrStateCommand();
  }
  if (IsStopRequested()) StopOnRequest();
}

void CVendaroCmd::StopOnRequest() {
  m_exitCode = 0;
  StopAndEnd();
}

bool CVendaroCmd::PostStopSignalled() { return !m_stopSignalled.exchange(true) && m_commands.Post(kStopSignalled); }

void CVendaroCmd::OnEncodingError() { ReportError(10); }

void CVendaroCmd::OnSessionStopped() {
  PrintStatistics();
  StopAndEnd();
}

void CVendaroCmd::OnDeviceLost() {
  ReportError(9);
  StopAndEnd();
}
