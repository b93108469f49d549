#pragma once
// libavcodec's own log lines (what it would print on standard error), handed to a sink of the
// program's instead; without one they are dropped. Lines above libavcodec's log level (info by
// default) never come.
#include <functional>
#include <string>

namespace lvvendor {

enum class AvLogLevel { kError, kWarning, kInfo };

// One whole line, without its line feed. Called on whichever thread libavcodec logs from.
using AvLogSink = std::function<void(AvLogLevel level, const std::string& line)>;

// The sink while the scope lives; the one before comes back after it. A sink is not called any
// more once its scope has ended.
class AvLogScope {
 public:
  explicit AvLogScope(AvLogSink sink);
  ~AvLogScope();
  AvLogScope(const AvLogScope&) = delete;
  AvLogScope& operator=(const AvLogScope&) = delete;

 private:
  AvLogSink m_previous;
};

// Takes libavcodec's log away from standard error; once per process, before it logs.
void RouteAvLog();

}  // namespace lvvendor
