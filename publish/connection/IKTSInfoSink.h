#pragma once
// What the connection's result handlers report to it.
namespace publish {

class IKTSInfoSink {
 public:
  virtual ~IKTSInfoSink() = default;
  virtual void OnMessage(const char* text) = 0;
  virtual void OnStatus(const char* code, const char* level, const char* description) = 0;
};

}  // namespace publish
