/*
 * Passes one input stream on to each connected output, sharing the samples instead of copying
 * them. The input connects first: its media type and allocator are what the outputs offer
 * downstream, and breaking it breaks them too. Samples, flushes, segments and end of stream arrive
 * at the input pin, which walks a snapshot of the connected outputs. Outputs come and go with
 * connections so that a free one stays available.
 */
#include "platform/dshow/InfTee.h"

#include <string>

#include "platform/dshow/MediaTypeHelpers.h"
#include "platform/dshow/SystemClasses.h"

namespace {

bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype) return false;
  if (a.cbFormat != b.cbFormat) return false;
  // An empty format block matches without its pointer being read.
  return a.cbFormat == 0 || std::equal(a.pbFormat, a.pbFormat + a.cbFormat, b.pbFormat);
}

}  // namespace

class InfTee::InputPin final : public SystemInputPin {
 public:
  InputPin(SystemFilter& filter, InfTee& tee) : SystemInputPin(filter, u"Input"), tee_(tee) {}

  HRESULT Disconnect() override;

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
    // Outputs already connected carry the input's type, so a new one is acceptable only if each
    // peer takes it. With no peers, any type passes.
    for (const ComPtr<IPin>& peer : tee_.ConnectedPeers())
      if (peer->QueryAccept(&type) != S_OK) return S_FALSE;
    return S_OK;
  }

  HRESULT OnReceive(IMediaSample* sample) override {
    // The branches run in turn on the calling thread and get the same sample. A branch's result
    // isn't examined, so a refusal doesn't keep the sample from the others.
    for (const ComPtr<IMemInputPin>& transport : tee_.ConnectedTransports()) transport->Receive(sample);
    return S_OK;
  }
  HRESULT OnEndOfStream() override {
    for (const ComPtr<IPin>& peer : tee_.ConnectedPeers()) peer->EndOfStream();
    return S_OK;
  }
  HRESULT OnBeginFlush() override {
    for (const ComPtr<IPin>& peer : tee_.ConnectedPeers()) peer->BeginFlush();
    return S_OK;
  }
  HRESULT OnEndFlush() override {
    for (const ComPtr<IPin>& peer : tee_.ConnectedPeers()) peer->EndFlush();
    return S_OK;
  }
  HRESULT OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    for (const ComPtr<IPin>& peer : tee_.ConnectedPeers()) peer->NewSegment(start, stop, rate);
    return S_OK;
  }
  bool CanBlock() override {
    // One blocking branch is enough, because OnReceive calls them one after another.
    for (const ComPtr<IMemInputPin>& transport : tee_.ConnectedTransports())
      if (transport->ReceiveCanBlock() == S_OK) return true;
    return false;
  }

 private:
  InfTee& tee_;
};

class InfTee::OutputPin final : public SystemOutputPin {
 public:
  OutputPin(SystemFilter& filter, InfTee& tee, std::u16string name)
      : SystemOutputPin(filter, std::move(name)), tee_(tee) {}

 protected:
  HRESULT CanConnect() override { return tee_.input_->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED; }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
    return tee_.input_->IsConnected() && SameType(type, tee_.input_->MediaType()) ? S_OK : S_FALSE;
  }
  std::vector<const AM_MEDIA_TYPE*> ProposedTypes() override {
    if (!tee_.input_->IsConnected()) return {};
    return {&tee_.input_->MediaType()};
  }
  HRESULT DecideAllocator(IMemInputPin* transport) override {
    // The samples come from the input's allocator, so downstream has to use that one. TRUE marks
    // them read-only: a branch writing into a buffer would change what the others see.
    ComPtr<IMemAllocator> allocator = tee_.input_->Allocator();
    if (!allocator) return VFW_E_NO_ALLOCATOR;
    return transport->NotifyAllocator(allocator, TRUE);
  }
  HRESULT CompleteConnect(IPin*) override {
    // The scan includes this pin, so it relies on the pin already counting as connected here.
    // Connecting Output1 then leaves none free, and Output2 is made.
    for (OutputPin* output : tee_.Outputs())
      if (!output->IsConnected()) return S_OK;
    tee_.AddOutput();
    return S_OK;
  }
  void BreakConnect() override {
    SystemOutputPin::BreakConnect();
    // Keep one free output: a second one goes.
    for (OutputPin* output : tee_.Outputs()) {
      // With Output1 and Output2 connected and Output3 free, breaking Output1 retires Output1
      // itself and keeps Output3.
      if (output != this && !output->IsConnected()) {
        tee_.RetirePin(this);
        return;
      }
    }
  }

 private:
  InfTee& tee_;
};

HRESULT InfTee::InputPin::Disconnect() {
  const HRESULT hr = SystemInputPin::Disconnect();
  if (hr != S_OK) return hr;
  // The outputs carried this connection's type and allocator: break them too.
  IFilterGraph* graph = tee_.Graph();
  if (!graph) return S_OK;
  std::vector<OutputPin*> outputs;
  {
    // The list is copied under the lock because breaking an output can retire it and so change the
    // pin list during the walk.
    std::lock_guard<std::recursive_mutex> lock(tee_.Lock());
    outputs = tee_.Outputs();
  }
  for (OutputPin* output : outputs) {
    ComPtr<IPin> peer = output->Peer();
    if (!peer) continue;
    // Each end holds its own connection state, so both are disconnected. The reference in peer
    // keeps that pin alive after the output lets go of it.
    graph->Disconnect(peer);
    graph->Disconnect(output);
  }
  return S_OK;
}

InfTee::InfTee(IUnknown* outer) : SystemFilter(outer, CLSID_InfTee) {
  // The input must exist before any output, since Outputs() tells them apart by comparing with
  // input_.
  input_ = AddPin<InputPin>(*this);
  AddOutput();
}

void InfTee::AddOutput() {
  // Counts outputs made, not outputs present, so retiring Output1 doesn't free its name for the
  // next pin.
  ++outputsMade_;
  std::u16string name = u"Output";
  for (char c : std::to_string(outputsMade_)) name += static_cast<char16_t>(c);
  AddPin<OutputPin>(*this, std::move(name));
}

std::vector<InfTee::OutputPin*> InfTee::Outputs() {
  std::vector<OutputPin*> outputs;
  // The cast holds only while every pin other than input_ is an OutputPin; another kind of pin
  // would need its own test.
  for (SystemPin* pin : ListedPins())
    if (pin != input_) outputs.push_back(static_cast<OutputPin*>(pin));
  return outputs;
}

std::vector<ComPtr<IPin>> InfTee::ConnectedPeers() {
  // The lock covers only the scan. The returned references keep the peers alive while the caller
  // uses them after it is released.
  std::lock_guard<std::recursive_mutex> lock(Lock());
  std::vector<ComPtr<IPin>> peers;
  for (OutputPin* output : Outputs())
    if (ComPtr<IPin> peer = output->Peer()) peers.push_back(peer);
  return peers;
}

std::vector<ComPtr<IMemInputPin>> InfTee::ConnectedTransports() {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  std::vector<ComPtr<IMemInputPin>> transports;
  for (OutputPin* output : Outputs())
    if (ComPtr<IMemInputPin> transport = output->Transport()) transports.push_back(transport);
  return transports;
}
