#pragma once
// The frame-rate controller: its input queues every video sample and returns at once; a worker
// delivers the queue downstream as fast as downstream takes it. A full queue drops a randomly
// chosen queued sample for each new one, so the rate reaching a slow consumer follows what it
// can take. The queue limit starts at the nominal frame rate (at least 15) and, after the first
// second of stream time, is the number delivered during the last second.
#include <atomic>
#include <cstdint>
#include <list>
#include <random>
#include <string>

#include "media/framework/BaseFilter.h"
#include "media/framework/DebugLog.h"
#include "media/framework/IFpsController.h"
#include "media/framework/InputPin.h"
#include "media/framework/NoPersistence.h"
#include "media/framework/OutputPin.h"
#include "media/framework/SlidingWindow.h"
#include "media/framework/RequestWorker.h"

namespace ryxds {

class FilterFpsController;

class PinInputFpsController final : public ryxcommon::DS::InputPin, public ryxcommon::OS::RequestWorker {
 public:
  explicit PinInputFpsController(FilterFpsController* filter);
  ~PinInputFpsController() override;

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT Receive(IMediaSample* sample) override;

  // With the filter mutex held, on leaving Stopped.
  void ResetStatistics(const std::u16string& subFolder);
  // With the filter mutex held: releases every queued sample.
  void FlushQueue();

  double InputRate();
  double AverageInputRate();
  double DroppedLastSecond();
  double DroppedTotal();
  // The queued samples (for tests and the statistics).
  size_t QueueLength();

 protected:
  // Delivers the oldest queued sample.
  bool ServeOne() override;
  void Idle() override;

 private:
  // A payload sample of the pass-by-reference mode: its data is an InterfaceArray.
  bool IsBundle(IMediaSample* sample);
  void ReleaseQueued(IMediaSample* sample);
  void ProcessSample(IMediaSample* sample);
  double QueueDuration();  // seconds; with the queue lock held
  int QueueLimit();        // with the queue lock held

  FilterFpsController* const m_owner;
  ryxcommon::OS::CriticalSection m_queueLock;  // the queue and the statistics
  std::list<IMediaSample*> m_queue;             // one reference each
  ryxcommon::OS::Event m_queueEvent{false};
  SlidingWindow m_receivedWindow{true};
  SlidingWindow m_deliveredWindow{false};
  SlidingWindow m_fullWindow{false};
  int64_t m_totalReceived = 0;
  int64_t m_totalDropped = 0;
  int64_t m_lastStart = 0;
  std::mt19937 m_random;
  ryxcommon::DebugLog m_log;
  std::atomic<bool> m_firstSampleDone{false};
  bool m_payloadPrefix = false;  // the upstream buffers carry the prefix byte; with the filter mutex held
};

class PinOutputFpsController final : public ryxcommon::DS::OutputPin {
 public:
  PinOutputFpsController(FilterFpsController* filter, PinInputFpsController* input);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  void RebuildMediaTypes() override;

 protected:
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;
};

class FilterFpsController final : public ryxcommon::DS::BaseFilter,
                                  public ryxcommon::DS::NoPersistence<FilterFpsController>,
                                  public IFpsController {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterFpsController(IUnknown* outer, LONG* objectCounter);

  LV_DELEGATING_UNKNOWN
  using BaseFilter::GetClassID;

  HRESULT Stop() override;

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // IFpsController
  HRESULT GetInputRate(double* rate) override;
  HRESULT GetAverageInputRate(double* rate) override;
  HRESULT GetDroppedLastSecond(double* count) override;
  HRESULT GetDroppedTotal(double* count) override;
  HRESULT SetPassByReference(LONG on) override;
  HRESULT SetLogName(LPCWSTR name) override;
  HRESULT SetFirstSampleSink(quenmark::functor::FunctorImpl* sink) override;

  size_t QueueLength() { return m_input.QueueLength(); }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  friend class PinInputFpsController;

  // Set before the graph runs; read by the streaming threads.
  std::atomic<bool> m_passByReference{false};
  std::atomic<quenmark::functor::FunctorImpl*> m_sink{nullptr};
  std::u16string m_logName = u"FpsConroller";  // with the filter mutex held
  PinInputFpsController m_input{this};
  PinOutputFpsController m_output{this, &m_input};
};

}  // namespace ryxds
