#pragma once
// The Infinite Pin Tee: one input ("Input") and as many outputs ("Output1", "Output2", ...) as
// are connected, plus one free output. Outputs connect only after the input, with the input's
// type, and hand the upstream allocator on read-only; every sample goes to each connected
// output in turn on the thread that delivered it.
#include "platform/dshow/SystemFilter.h"

class InfTee final : public SystemFilter {
 public:
  explicit InfTee(IUnknown* outer);

 private:
  class InputPin;
  class OutputPin;

  void AddOutput();
  // The downstream pins of the connected outputs, under the filter lock.
  std::vector<ComPtr<IPin>> ConnectedPeers();
  std::vector<ComPtr<IMemInputPin>> ConnectedTransports();
  std::vector<OutputPin*> Outputs();

  InputPin* input_;
  int outputsMade_ = 0;
};
