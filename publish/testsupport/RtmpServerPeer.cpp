/*
 * Writes a configuration into a fresh temporary folder, runs the server there and reads its
 * recordings and log from the same place. Each attempt to start makes the folder anew, so files of
 * an earlier run are gone after a restart; after stop they stay until the next start or the
 * destructor. The kind chooses between nginx and QRZCore at each step, and m_portPicked tells
 * whether a failed start may move to another port.
 */
#include "publish/testsupport/RtmpServerPeer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace publishtest {

namespace {

constexpr const char* kNginxModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

RtmpServerPeer::RtmpServerPeer(Kind kind, int ackWindow, int port)
    : m_kind(kind), m_ackWindow(ackWindow), m_portPicked(port <= 0), m_port(port) {}

RtmpServerPeer::~RtmpServerPeer() {
  // The server has to end first, as it still writes into the folder.
  stop();
  RemoveFolder(m_folder);
}

// Another test can take a picked port between the pick and the server's bind: the server then
// ends, and starts again on fresh ports.
bool RtmpServerPeer::start() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (startOnce()) return true;
    // Only a server that has ended on a picked port is tried again. One still running has
    // outlasted the wait, and a port the caller asked for is not exchanged.
    if (!m_portPicked || m_process.running()) break;
    m_port = FreeLoopbackPort();
  }
  stop();
  return false;
}

bool RtmpServerPeer::startOnce() {
  RemoveFolder(m_folder);
  m_folder = MakeTempFolder(std::string("lv_rtmp_") + name() + "_");
  if (m_port <= 0) m_port = FreeLoopbackPort();
  if (m_folder.empty() || m_port <= 0) return false;
  namespace fs = std::filesystem;
  if (m_kind == Kind::kNginx) {
    fs::create_directories(m_folder + "/logs");
    fs::create_directories(m_folder + "/record");
    std::ofstream conf(m_folder + "/nginx.conf");
    // With daemon and master process off, nginx stays the very process that was forked, so its pid
    // holds the listening socket that WaitForOwnListener looks for and receives the signals from
    // stop.
    conf << "load_module " << kNginxModule << ";\n"
         << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << m_folder << "/logs/error.log info;\n"
         << "pid " << m_folder << "/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         // Nothing goes to the system's logs: the RTMP access log is off, the error log ours.
         << "rtmp {\n  access_log off;\n  server {\n    listen 127.0.0.1:" << m_port << ";\n"
         << (m_ackWindow > 0 ? "    ack_window " + std::to_string(m_ackWindow) + ";\n" : std::string())
         << "    application live {\n      live on;\n      record all;\n      record_path " << m_folder
         << "/record;\n"
         << (m_denyPublish ? "      deny publish all;\n" : "") << "    }\n  }\n}\n";
    // Closing flushes the text to disk before nginx reads it.
    conf.close();
    if (!m_process.start({"nginx", "-e", m_folder + "/logs/error.log", "-p", m_folder, "-c", m_folder + "/nginx.conf"}, m_folder, m_folder + "/out.log"))
      return false;
  } else {
    fs::create_directories(m_folder + "/Config");
    fs::copy_file(LV_QRZCORE_PATH, m_folder + "/QRZCore");
    fs::permissions(m_folder + "/QRZCore", fs::perms::owner_all);
    std::string config = readFile(LV_QRZCORE_CONFIG);
    const std::string from = "<ValueItem>1935</ValueItem>";
    const size_t at = config.find(from);
    if (at == std::string::npos) return false;
    // Replaces the first match only; without a match the start fails rather than running on the
    // shipped port.
    config.replace(at, from.size(), "<ValueItem>" + std::to_string(m_port) + "</ValueItem>");
    // The shipped HTTP port is fixed too: every server of a parallel run needs one of its own.
    const std::string http = "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">";
    const size_t httpAt = config.find(http);
    if (httpAt == std::string::npos) return false;
    const size_t httpEnd = config.find('<', httpAt + http.size());
    // The old value reaches from the end of the opening tag to the next '<', whatever its length.
    config.replace(httpAt + http.size(), httpEnd - httpAt - http.size(), std::to_string(FreeLoopbackPort()));
    // The temporary stream is flushed and closed at the end of this statement, before the program
    // starts.
    std::ofstream(m_folder + "/Config/QRZ_Configure.xml") << config;
    if (!m_process.start({m_folder + "/QRZCore"}, m_folder, m_folder + "/out.log")) return false;
  }
  // A server that ends early makes this return false without using up the 15 s.
  return WaitForOwnListener(m_process, m_port, 15000);
}

void RtmpServerPeer::stop() { m_process.stop(); }

// The path lies in the current folder, so one taken before a restart no longer leads to a
// recording.
std::string RtmpServerPeer::recordingPath(const std::string& stream) const {
  if (m_kind == Kind::kNginx) return m_folder + "/record/" + stream + ".flv";
  return m_folder + "/Apps/live/streams/" + stream + ".flv";
}

std::string RtmpServerPeer::recordingPublishName(const std::string& stream) const {
  return m_kind == Kind::kNginx ? stream : stream + "?mode=1";
}

std::string RtmpServerPeer::log() const {
  if (m_kind == Kind::kNginx) return readFile(m_folder + "/logs/error.log");
  return readFile(m_folder + "/log/QRZCore.log");
}

}  // namespace publishtest
