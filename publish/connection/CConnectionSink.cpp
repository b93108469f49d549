/*
 * Builds one log line per event and hands it to the cloned callback. Status and command lines pass
 * through LogStatusLine, which drops them while the logging flag is off; server messages go
 * straight to Log and so also appear before the connection is up.
 */
#include "publish/connection/CConnectionSink.h"

#include "publish/connection/StatusRecord.h"

namespace publish {

CConnectionSink::CConnectionSink(std::string url, std::string role, const LogCallback* log)
    : m_url(std::move(url)), m_role(std::move(role)), m_log(log ? log->Clone() : nullptr) {}

void CConnectionSink::OnNetworkStatus(const char* code, const char* level, const char* description,
                                      const char* versionText, const char* url) {
  std::string text = m_role + " - Network Status: " + TextOf(code);
  // Null texts are skipped without leaving a gap: role "Main", code "X" and level "status" alone
  // give "Main - Network Status: X status".
  for (const char* further : {level, description, versionText, url})
    if (further) text += std::string(" ") + further;
  LogStatusLine(text);
}

void CConnectionSink::OnNetworkCommand(const char* name, const uint8_t*, uint32_t, void*) {
  LogStatusLine(m_role + " - Network Command: " + TextOf(name));
}

void CConnectionSink::OnStreamStatus(const char* stream, const char* code, const char*, const char*, const char*) {
  LogStatusLine(StreamPrefix(stream, "Status") + TextOf(code));
}

void CConnectionSink::OnStreamCommand(const char* stream, const char* name, const uint8_t*, uint32_t) {
  LogStatusLine(StreamPrefix(stream, "Command") + TextOf(name));
}

void CConnectionSink::OnServerMessage(const char* text) {
  Log("\r\nFor " + m_role + " OBQ Server :-" + TextOf(text));
}

std::string CConnectionSink::StreamPrefix(const char* stream, const char* kind) const {
  // Parameters after the name are left out: "live1?key=5" is shown as "live1". Without a '?', find
  // gives npos and substr keeps the whole name.
  const std::string name = TextOf(stream);
  return m_role + " - Stream[" + name.substr(0, name.find('?')) + "] " + kind + ": ";
}

void CConnectionSink::LogStatusLine(const std::string& text) {
  if (m_logging) Log(text);
}

void CConnectionSink::Log(const std::string& text) {
  if (m_log) (*m_log)(text.c_str());
}

}  // namespace publish
