/*
 * Runs blocking connect, publish and unpublish sequences on the event-driven RTMP library: a
 * request is issued inside a sink's Request, which returns the status events, and the first event
 * decides the outcome. Connect follows redirects and hands an access-module rejection to
 * ConnectWithAdaptor; both make their attempts through ConnectOnce, which starts with a new net
 * connection and drops it on failure. Published streams are kept by name in m_streams and depend
 * on that net connection, so they are removed before it or together with it.
 */
#include "publish/connection/KTSInfo.h"

#include <cstdio>
#include <cstring>

#include "publish/connection/AccessModuleRegistry.h"
#include "publish/connection/AuthConnection.h"
#include "publish/connection/IConnection.h"
#include "publish/connection/RedirectRule.h"
#include "publish/connection/StatusText.h"
#include "publish/rtmpclient/AmfArchive.h"

namespace publish {

using rtmpclient::AmfArchive;
using rtmpclient::AmfValue;

// Takes the answers to the calls made by CallWithName. They are decoded and dropped; no step waits
// for them.
void KTSInfo::MyResultHandler::OnResult(const uint8_t* bytes, uint32_t length) {
  AmfArchive archive(bytes, int32_t(length));
  AmfValue value;
  archive.transferValue(value);
}

// The DVR handler reports back through this pointer, so the object must stay at one address while
// the handler lives.
KTSInfo::KTSInfo(IConnectionSink* log, std::vector<std::string> namedServers)
    : m_log(log), m_namedServers(std::move(namedServers)), m_dvrInfoHandler(new DVRGetInfoResultHandler(this)) {}

KTSInfo::~KTSInfo() { DestroyNetConnection(); }

void KTSInfo::DestroyNetConnection() {
  // The library stops calling the sinks once the connection is destroyed.
  if (m_netConnection) IKTDestroyNetConnection(m_netConnection);
  m_netConnection = nullptr;
  // The sinks go only after the connection, since the library was given raw pointers to them,
  // those of the streams included.
  m_connectionEvents.reset();
  m_streams.clear();
}

int32_t KTSInfo::Connect(const char* url, const uint8_t* arguments, uint32_t length, const char* userInfo) {
  // A redirect may lead to the servers the profile names or to the URL first asked for.
  std::vector<std::string> allowed = m_namedServers;
  allowed.emplace_back(url);
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    // The user information is for the host the user named: it never goes to another one.
    const char* credentials = current == url || SameHost(current, url) ? userInfo : nullptr;
    StatusRecord status;
    const int32_t rc = ConnectOnce(current.c_str(), arguments, length, status);
    if (rc != IConnection::kRejected) return rc;
    if (status.description.find("AccessManager.Redirect") != std::string::npos) {
      const std::string& target = status.redirectUrl;
      // A redirect with no target, back to the URL just tried, or beyond the limit ends as a plain
      // rejection. With a limit of N, at most N redirects are followed, so N + 1 attempts are
      // made.
      if (target.empty() || target == current || redirects == kMaxRedirects) return rc;
      const std::string refusal = RedirectRefusal(current, target, allowed);
      if (!refusal.empty()) {
        m_log->OnServerMessage(("\r\nRedirect to " + target + " not followed: " + refusal).c_str());
        return IConnection::kFailed;
      }
      current = target;
      continue;
    }
    // Not a redirect, so the description has to name an access module. If it cannot be parsed or
    // the module cannot be loaded, the rejection itself is the result.
    std::string code, module;
    if (!ParseStatusDescription(status.description, code, module)) return rc;
    AccessModuleRegistry& registry = AccessModuleRegistry::Instance();
    ILvqeAccessAdaptor* adaptor = registry.LoadAdaptor(module);
    // Read under a separate lock after the load, so the container may have been detached in
    // between; hence the check of both pointers.
    AccessContainer* container = registry.container();
    if (!adaptor || !container) return rc;
    return ConnectWithAdaptor(current.c_str(), arguments, length, adaptor, container, credentials);
  }
}

// Phase 0 asks the adaptor before the first attempt, phase 1 after a rejection, with the server's
// description set, and phase 2 once the server has accepted. A typical course is ask(0), rejected,
// ask(1), accepted, ask(2), return 0. The numbers returned are those of
// IConnection::ConnectResult.
int32_t KTSInfo::ConnectWithAdaptor(const char* url, const uint8_t* arguments, uint32_t length,
                                    ILvqeAccessAdaptor* adaptor, AccessContainer* container, const char* userInfo) {
  AuthConnection connection;
  if (userInfo && *userInfo) connection.SetUserInfo(userInfo);
  std::string current = url;
  // Hands the connection to the adaptor; false (with the container's message set) on a refusal.
  const auto ask = [&](int32_t phase) {
    connection.SetUrl(current.c_str());
    connection.SetPhase(phase);
    adaptor->Authenticate(&connection);
    // URL and result are read only after the done signal, because the adaptor may finish its work
    // after Authenticate has returned.
    if (!container->WaitDone()) {
      container->SetMessage("The access module did not answer in time");
      return false;
    }
    if (connection.GetResult() == 0) {
      container->SetMessage(connection.GetMessage());
      return false;
    }
    return true;
  };
  int32_t phase = 0;
  for (int attempt = 0; phase != 2; ++attempt) {
    // Checked before the adaptor is asked again, so at most kMaxAccessAttempts connects are made.
    if (attempt == kMaxAccessAttempts) {
      container->SetMessage("The server kept rejecting the access module's connect");
      return 3;
    }
    if (!ask(phase)) return 3;
    // The adaptor may have replaced the URL; the next attempt and the next question both use its
    // version.
    current = connection.GetUrl();
    StatusRecord status;
    const int32_t rc = ConnectOnce(current.c_str(), arguments, length, status);
    if (rc == 0) {
      phase = 2;
    } else if (rc == 2) {
      connection.SetDescription(status.description.c_str());
      std::string code, module;
      if (!ParseStatusDescription(status.description, code, module)) return 2;
      phase = 1;
    } else {
      // Only a rejection carries a description.
      container->SetMessage(status.description.empty() ? "The connect failed" : status.description);
      return 3;
    }
  }
  if (ask(2)) return 0;
  // Refused after the server accepted: the connection must not stay up as if connected.
  Disconnect();
  return 3;
}

// Makes one attempt on a new connection. Returns 0 on success, 2 on a rejection and 1 for
// everything else, including no answer in time and an unknown code. Only a rejection fills in
// status.
int32_t KTSInfo::ConnectOnce(const char* url, const uint8_t* arguments, uint32_t length, StatusRecord& status) {
  DestroyNetConnection();
  // Created first, because the new connection is given its address.
  m_connectionEvents = std::make_unique<NCSink>(m_log);
  IKTCreateNetConnection(&m_netConnection, m_connectionEvents.get());
  int32_t result = 1;
  if (m_netConnection) {
    m_netConnection->setConnectParameter("pyrelVer", "LVQE/3.0");
    bool issued = false;
    const StatusList list = m_connectionEvents->Request(
        [&] { issued = m_netConnection->connect(url, arguments, length); }, kConnectWaitMs);
    if (issued && !list.empty()) {
      switch (ClassifyStatus(list.front().code)) {
        case kConnectSuccess:
          result = 0;
          m_serverVersionText = list.front().versionText;
          m_serverVersion = ParseVersion(m_serverVersionText);
          break;
        case kConnectRejected:
          result = 2;
          status = list.front();
          break;
        default:
          break;
      }
    }
  }
  // Leaves m_netConnection null after a failure, which is what makes Publish and CallDVR return
  // false.
  if (result != 0) DestroyNetConnection();
  m_connected = result == 0;
  return result;
}

// Streams go first, as Unpublish needs the net connection. It erases the entry even without a
// confirmation, so the loop ends, but each stream may cost a wait of its own while the connection
// is up.
bool KTSInfo::Disconnect() {
  while (!m_streams.empty()) Unpublish(m_streams.begin()->first.c_str());
  DestroyNetConnection();
  m_connected = 0;
  m_serverVersion = 0;
  m_serverVersionText.clear();
  return true;
}

// Sends the name as the single AMF string argument. The caller must make sure that a net
// connection exists.
void KTSInfo::CallWithName(const char* method, const char* name) {
  AmfArchive writer;
  AmfValue argument = AmfValue::string(name);
  writer.transferValue(argument);
  m_netConnection->call(method, writer.buffer().bytes(), uint32_t(writer.buffer().position()), &m_resultHandler);
}

// The entry stays local until the server has accepted the publish, so a failure leaves nothing in
// m_streams. The answers to the first two calls are not waited for.
bool KTSInfo::Publish(const char* name, const char* type, int32_t keyframeFrequency, int32_t totalDatarate) {
  if (!m_netConnection || !m_netConnection->isConnected()) return false;
  // A server that closes the connection meanwhile will not answer.
  const auto gone = [this] { return !m_netConnection->isConnected(); };
  Stream entry;
  entry.sink = std::make_unique<NSSink>(m_log, name);
  CallWithName("releaseStream", name);
  CallWithName("FCPublish", name);
  StatusList list = entry.sink->Request([&] { entry.stream = m_netConnection->createStream(entry.sink.get()); },
                                        kPublishWaitMs, gone);
  bool published = entry.stream && !list.empty() && list.front().code == "Success";
  if (published) {
    // "live" with 2 and 800 becomes "live?videoKeyframeFrequency=2&totalDatarate=800"; a name that
    // already has a '?' gets the parameters after an '&'.
    char publishName[1024 + 64];
    std::snprintf(publishName, sizeof publishName,
                  std::strchr(name, '?') ? "%s&videoKeyframeFrequency=%d&totalDatarate=%d"
                                         : "%s?videoKeyframeFrequency=%d&totalDatarate=%d",
                  name, keyframeFrequency, totalDatarate);
    list = entry.sink->Request([&] { entry.stream->publish(publishName, type); }, kPublishWaitMs, gone);
    // An empty list also maps to kOtherStatus, so the test below checks for it separately: silence
    // must not pass as an unknown answer, which counts as success.
    const StatusClass answer = list.empty() ? kOtherStatus : ClassifyStatus(list.front().code);
    // An unknown answer counts as success, but not one the server marks as an error.
    published = !list.empty() && answer != kPublishBadName && answer != kRecordNoAccess &&
                (answer == kPublishStart || list.front().level != "error");
  }
  if (!published) {
    // Deleted before the return destroys the entry's sink, which the stream was created with.
    if (entry.stream) m_netConnection->deleteStream(entry.stream);
    return false;
  }
  entry.pending = false;
  // The move hands over ownership of the sink without relocating it, so the address given to the
  // library stays valid.
  m_streams[name] = std::move(entry);
  return true;
}

bool KTSInfo::Unpublish(const char* name) {
  const auto found = m_streams.find(name);
  if (found == m_streams.end()) return false;
  // An entry implies a live m_netConnection pointer, since DestroyNetConnection clears both.
  Stream& entry = found->second;
  bool confirmed = false;
  // Nothing can answer on a connection the server has closed: no wait for it.
  if (m_netConnection->isConnected()) {
    CallWithName("FCUnpublish", name);
    const StatusList list = entry.sink->Request([&] { entry.stream->close(); }, kUnpublishWaitMs,
                                                [this] { return !m_netConnection->isConnected(); });
    confirmed = !list.empty() && ClassifyStatus(list.front().code) == kUnpublishSuccess;
  }
  // The stream goes before the erase destroys its sink. After the erase, name may dangle:
  // Disconnect passes the key's own text.
  m_netConnection->deleteStream(entry.stream);
  m_streams.erase(found);
  return confirmed;
}

bool KTSInfo::CallDVR(const uint8_t* begin, const uint8_t* end, bool set) {
  if (!m_netConnection) return false;
  const uint32_t length = uint32_t(end - begin);
  // No result handler is passed here, so the true result says only that the call was issued.
  if (set) return m_netConnection->call("DVRSetStreamInfo", begin, length, nullptr);
  return m_netConnection->call("DVRGetStreamInfo", begin, length, m_dvrInfoHandler.get());
}

// Gives a copy, empty while no connection exists.
StatusList KTSInfo::statusEvents() { return m_connectionEvents ? m_connectionEvents->Copy() : StatusList(); }

void KTSInfo::setStatusEvents(const StatusList& list) {
  if (m_connectionEvents) m_connectionEvents->Replace(list);
}

StatusList KTSInfo::streamEvents(const char* name) {
  const auto found = m_streams.find(name);
  return found == m_streams.end() ? StatusList() : found->second.sink->Copy();
}

// An unknown name is ignored, just as streamEvents answers it with an empty list.
void KTSInfo::setStreamEvents(const char* name, const StatusList& list) {
  const auto found = m_streams.find(name);
  if (found != m_streams.end()) found->second.sink->Replace(list);
}

// The pointer is good only until the stream is unpublished or the connection destroyed; callers
// must not keep it longer.
rtmpclient::INetStream* KTSInfo::netStream(const char* name) const {
  const auto found = m_streams.find(name);
  return found == m_streams.end() ? nullptr : found->second.stream;
}

}  // namespace publish
