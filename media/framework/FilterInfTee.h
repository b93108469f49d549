#pragma once
// The tee: every sample on its one input goes, by reference and without a copy, to each
// connected output, and each output delivers from a worker and a queue of its own, so a slow
// consumer holds up neither the upstream thread nor the other consumers. A free output pin
// ("Output1", "Output2", ...; a number is never reused) appears whenever one gets connected.
//
// End of stream, new segments and the end of a flush travel in each output's queue behind the
// samples already queued; a flush empties the queues. A queue holds at most kMaxQueuedSamples:
// a full queue drops its oldest sample (and logs it) for each new one.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "media/framework/BaseFilter.h"
#include "media/framework/DebugLog.h"
#include "media/framework/InputPin.h"
#include "media/framework/NoPersistence.h"
#include "media/framework/OutputPin.h"
#include "media/framework/PinIdText.h"
#include "media/framework/RequestWorker.h"
#include "platform/dshow/ConfigInterfaces.h"

namespace ryxds {

class FilterInfTee;

class PinInputInfTee final : public ryxcommon::DS::InputPin {
 public:
  explicit PinInputInfTee(FilterInfTee* filter);

  // Every connected output's peer must accept the type.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // Every output pin; S_FALSE with the count needed when the caller's array is smaller.
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override { return S_OK; }

 private:
  FilterInfTee* const m_owner;
};

class PinOutputInfTee final : private PinIdText, public ryxcommon::DS::OutputPin, public ryxcommon::OS::RequestWorker {
 public:
  static constexpr size_t kMaxQueuedSamples = 64;

  PinOutputInfTee(FilterInfTee* filter, std::u16string id);
  ~PinOutputInfTee() override;

  // The upstream pin and every other connected output's peer must accept the type.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // The types of the pin connected to the tee's input.
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  void RebuildMediaTypes() override;

  // With the filter mutex held. Control calls are queued while the worker runs, else made at once.
  void QueueSample(IMediaSample* sample);
  HRESULT PassEndOfStream();
  HRESULT PassBeginFlush();
  HRESULT PassEndFlush();
  HRESULT PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  void ReleaseQueuedSamples();
  // Waits, without the filter mutex, until the worker has delivered everything queued.
  void DeliverQueued();
  // Delivers the sample on the calling thread when nothing is queued or being delivered (false
  // otherwise: it must queue behind).
  bool DeliverIfIdle(IMediaSample* sample);

  size_t QueuedSamples();
  LONG DroppedSamples();

 protected:
  ryxcommon::DS::BasePin* OtherPin() const override;
  // Delivers the oldest queued item.
  bool ServeOne() override;
  void Idle() override;

 private:
  enum class Kind { Sample, EndOfStream, EndFlush, NewSegment };
  struct Item {
    Kind kind;
    ComPtr<IMediaSample> sample;
    REFERENCE_TIME start = 0, stop = 0;
    double rate = 0;
  };

  void Enqueue(Item item);
  void Deliver(const Item& item);
  bool Streaming() const;

  FilterInfTee* const m_owner;
  ComPtr<IMemInputPin> m_downstreamInput;  // changes only while stopped
  // m_lock (the thread base's) guards the queue, the counts and the flushing flag.
  std::deque<Item> m_queue;
  size_t m_queuedSamples = 0;
  LONG m_dropped = 0;
  bool m_flushing = false;
  // Items ever queued, and those delivered or dropped since; equal when the worker is idle.
  uint64_t m_enqueued = 0, m_handled = 0;
  bool m_delivering = false;  // a sample goes on the receiving thread
  ryxcommon::OS::Event m_wake{false};
  ryxcommon::OS::Event m_delivered{false};
};

class FilterInfTee final : public ryxcommon::DS::BaseFilter,
                           public ISpecifyPropertyPages,
                           public ryxcommon::DS::NoPersistence<FilterInfTee> {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterInfTee(IUnknown* outer, LONG* objectCounter);
  ~FilterInfTee() override;

  LV_DELEGATING_UNKNOWN
  using BaseFilter::GetClassID;

  // Leaving Running, the queues go downstream first: the stop that follows would drop them.
  HRESULT Pause() override;
  HRESULT Stop() override;

  int GetPinCount() override;
  ryxcommon::DS::BasePin* GetPin(int index) override;

  HRESULT GetPages(CAUUID* pages) override;

  // With the filter mutex held.
  PinInputInfTee& Input() { return m_input; }
  const std::vector<std::unique_ptr<PinOutputInfTee>>& Outputs() const { return m_outputs; }
  void AddOutputPin();
  // Through the graph: IFilterGraph2::ReconnectEx with the type, else IFilterGraph::Reconnect.
  HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);
  // True while ReconnectPin runs: the graph's calls back into our pins are part of it, so the
  // input's disconnection keeps the outputs and an output's connection adds no pin.
  bool Reconnecting() const { return m_reconnecting; }
  ryxcommon::DebugLog& Log() { return m_log; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  // The connected outputs when the filter is in one of the states, taken under the filter mutex.
  std::vector<PinOutputInfTee*> ConnectedOutputsIn(std::initializer_list<FILTER_STATE> states);

  ryxcommon::DebugLog m_log;
  PinInputInfTee m_input{this};
  int m_outputNameCounter = 0;
  bool m_reconnecting = false;  // with the filter mutex held
  std::vector<std::unique_ptr<PinOutputInfTee>> m_outputs;
};

}  // namespace ryxds
