/*
 * Forwards multiplexer notifications to the engine. Session and encoding events become log lines
 * through Report, while stream initialisation and metadata requests reach the engine whatever the
 * log flag says. The object is reference counted and deletes itself on the last Release.
 */
#include "engine/MuxSink.h"

#include <new>

#include "platform/win32/Interlocked.h"

namespace VDCore {

MuxSink* MuxSink::Create(IMuxSinkOwner* engine, bool reportToLog) {
  MuxSink* sink = new (std::nothrow) MuxSink(engine, reportToLog);
  // The count starts at 0, so this AddRef creates the caller's one reference; a failed allocation
  // returns null instead.
  if (sink) sink->AddRef();
  return sink;
}

MuxSink::MuxSink(IMuxSinkOwner* engine, bool reportToLog) : m_engine(engine), m_reportToLog(reportToLog) {}

HRESULT MuxSink::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == uuidof<RyxFlvSDK::IFlvMuxNotifySink>()) {
    *ppv = static_cast<RyxFlvSDK::IFlvMuxNotifySink*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG MuxSink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }

ULONG MuxSink::Release() {
  // The result is kept in a local because another thread may free the object once this decrement
  // is done, so m_refCount must not be read again.
  const LONG count = InterlockedDecrement(&m_refCount);
  if (count > 0) return static_cast<ULONG>(count);
  delete this;
  return 0;
}

// One line per session: only the first output's sink writes.
void MuxSink::Report(const char16_t* text) {
  if (m_reportToLog) m_engine->DisplayLog(text);
}

void MuxSink::OnSessionStarted() { Report(u"Session Started"); }
void MuxSink::OnSessionStopped() { Report(u"Session Stopped"); }
void MuxSink::OnStreamInitialized() { m_engine->PassMuxMetadataToChannels(); }
void MuxSink::OnAudioEncodingStarted() { Report(u"Audio Encoding Started "); }
void MuxSink::OnAudioEncodingStopped() { Report(u"Audio Encoding Stopped"); }
void MuxSink::OnVideoEncodingStarted() { Report(u"Video Encoding Started "); }
void MuxSink::OnVideoFrameDropped() {}
void MuxSink::OnVideoEncodingStopped() { Report(u"Video Encoding Stopped"); }
void MuxSink::OnWriteMetadata(int32_t channel) { m_engine->WriteFileMetadata(channel); }

}  // namespace VDCore
