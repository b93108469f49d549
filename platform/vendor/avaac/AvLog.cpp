/*
 * Routes libavcodec's log to a replaceable sink. One process-wide callback joins the pieces of a
 * line per thread and passes whole lines on, while AvLogScope swaps the sink under the same lock.
 * Scopes must end in reverse order to restore the right one.
 */
#include "platform/vendor/avaac/AvLog.h"

#include <cstdarg>
#include <mutex>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

namespace lvvendor {

namespace {

std::mutex g_lock;
AvLogSink g_sink;

AvLogLevel LevelOf(int level) {
  if (level <= AV_LOG_ERROR) return AvLogLevel::kError;
  return level <= AV_LOG_WARNING ? AvLogLevel::kWarning : AvLogLevel::kInfo;
}

void OnAvLog(void* object, int level, const char* format, va_list arguments) {
  if (level > av_log_get_level()) return;
  // libavcodec writes a line in pieces: the prefix goes in front of a piece that starts one.
  thread_local int printPrefix = 1;
  thread_local std::string line;
  char piece[1024];
  av_log_format_line2(object, level, format, arguments, piece, sizeof piece, &printPrefix);
  line += piece;
  if (line.empty() || line.back() != '\n') return;
  line.pop_back();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Runs under the lock, so an ending scope waits for a call in progress. The sink must not open
    // or end a scope itself, as the mutex is not recursive.
    if (g_sink) g_sink(LevelOf(level), line);
  }
  line.clear();
}

}  // namespace

void RouteAvLog() {
  static std::once_flag routed;
  std::call_once(routed, [] { av_log_set_callback(OnAvLog); });
}

AvLogScope::AvLogScope(AvLogSink sink) {
  RouteAvLog();
  std::lock_guard<std::mutex> hold(g_lock);
  m_previous = std::exchange(g_sink, std::move(sink));
}

AvLogScope::~AvLogScope() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_sink = std::move(m_previous);
}

}  // namespace lvvendor
