#pragma once
// What a file adapter reports to its owner.

namespace publish {

class ICFileAdapterSink {
 public:
  virtual ~ICFileAdapterSink() = default;
  virtual void OnFileOpened() = 0;
  virtual void OnLog(const char* text) = 0;
};

}  // namespace publish
