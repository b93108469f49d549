// The Connect button against real servers on loopback through the real engine's output manager:
// nginx with its RTMP module and QRZCore, each on a free port.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "engine/IVendaroCore.h"
#include "engine/IVendaroCoreSink.h"
#include "platform/com/Apartment.h"
#include "profile/panel/tests/PanelFixture.h"
#include "publish/output/IConnectionConfig.h"
#include "publish/testsupport/LoopbackSocket.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/WaitUntil.h"

namespace {

using namespace tabsettings;
using publishtest::RtmpServerPeer;

// The window's refresh of the server controls after a connection change: the Connect button's
// text from the servers' states, and the panel's server controls.
class WindowOwner : public FakeTabSettingsOwner {
 public:
  // The base class records the call first, so the tests can count refreshes even when there is no
  // panel yet. One connected server is enough for the button to read Disconnect, which is why a
  // failed backup still leaves a way to disconnect the primary.
  void UpdateConnectionUi() override {
    FakeTabSettingsOwner::UpdateConnectionUi();
    if (panel == nullptr) return;
    const bool connected = State(kUrl) == 1 || State(kBackupUrl) == 1;
    SetWindowText(panel->GetDlgItem(kConnect), connected ? u"Disconnect" : u"Connect");
    panel->EnableStreamControls(qobject_cast<CheckBox*>(panel->GetDlgItem(kStreamBox))->GetCheck() == 1);
  }
  // Looks the server up by the address now standing in the edit, so the answer is about that text.
  // The value 1 means connected; without an engine or its connection interface the result is 0.
  int State(int edit) {
    publish::IConnectionConfig* connections = nullptr;
    if (engine == nullptr || FAILED(engine->QueryInterface(uuidof<publish::IConnectionConfig>(),
                                                           reinterpret_cast<void**>(&connections)))) {
      return 0;
    }
    return connections->GetServerState(Utf16ToUtf8(GetWindowText(panel->GetDlgItem(edit))));
  }

  // Not owned. The fixture sets it once the panel exists and clears it before the panel is
  // destroyed.
  CTabSettings* panel = nullptr;
};

class Engine : public VDCore::IVendaroCoreSink {
 public:
  Engine() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CreateVendaroCore(&core, this);
  }
  ~Engine() override {
    // Reverse order of the constructor: the core has to be gone before COM is shut down on this
    // thread.
    DestroyVendaroCore(core);
    CoUninitialize();
  }
  void OnEvent(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override {}

  VDCore::IVendaroCore* core = nullptr;
};

// The client's connections to that server port, as ss lists them.
int ConnectionsTo(int port) {
  // With -H there is no heading, so each line is one connection. On loopback both ends appear in
  // the table; filtering on the destination port keeps the client's end and counts a connection
  // once, not twice.
  const std::string command = "ss -Htn state established '( dport = :" + std::to_string(port) + " )'";
  FILE* pipe = popen(command.c_str(), "r");
  // A result of -1 matches neither the 0 nor the 1 the tests expect, so a command that cannot be
  // started fails them.
  if (pipe == nullptr) return -1;
  int lines = 0;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) lines += c == '\n';
  pclose(pipe);
  return lines;
}

std::u16string UrlAt(int port) { return Utf8ToUtf16("rtmp://127.0.0.1:" + std::to_string(port) + "/live"); }

class ConnectPeerTest : public ::testing::Test {
 protected:
  // The owner gets its engine before the panel is built and its panel pointer before OnInitDialog,
  // so a refresh during start-up finds both. LoadDefaults fills the fields and UpdateData(false)
  // then writes them to the controls.
  ConnectPeerTest() {
    owner.engine = engine.core;
    panel = std::make_unique<CTabSettings>(owner, nullptr, CaptureDeviceServices());
    owner.panel = panel.get();
    panel->OnInitDialog();
    panel->LoadDefaults(true);
    panel->UpdateData(false);
    panel->show();
  }
  // This body runs before the members are destroyed, so a late refresh finds a null panel and
  // returns early.
  ~ConnectPeerTest() override { owner.panel = nullptr; }

  // The same button connects and disconnects, depending on the current state.
  void Connect() { QTest::mouseClick(panel->GetDlgItem(kConnect), Qt::LeftButton, {}, QPoint(4, 4)); }
  bool Enabled(int id) { return panel->GetDlgItem(id)->isEnabled(); }
  void SetServers(const std::u16string& primary, const std::u16string& backup) {
    SetWindowText(panel->GetDlgItem(kUrl), primary);
    SetWindowText(panel->GetDlgItem(kBackupUrl), backup);
  }

  // Members are destroyed in reverse order: the panel first, then the owner it refers to, and the
  // engine last.
  Engine engine;
  WindowOwner owner;
  std::unique_ptr<CTabSettings> panel;
};

TEST_F(ConnectPeerTest, NginxAsPrimaryAndQrzCoreAsBackupConnectAndDisconnect) {
  ASSERT_NE(engine.core, nullptr);
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx), qrz(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start());
  ASSERT_TRUE(qrz.start());
  // The addresses can be built only now, because the ports are taken from the running servers.
  SetServers(UrlAt(nginx.port()), UrlAt(qrz.port()));
  Connect();
  // Checked without waiting: both connections are up by the time the click returns. Disconnecting,
  // further down, does need a wait.
  EXPECT_EQ(owner.State(kUrl), 1) << nginx.log();
  EXPECT_EQ(owner.State(kBackupUrl), 1) << qrz.log();
  EXPECT_EQ(owner.CallsStartingWith("ShowWarning"), std::vector<std::string>{});
  EXPECT_EQ(owner.Count("UpdateConnectionUi"), 1);
  EXPECT_EQ(GetWindowText(panel->GetDlgItem(kConnect)), u"Disconnect");
  EXPECT_FALSE(Enabled(kUrl));
  EXPECT_FALSE(Enabled(kBackupUrl));
  EXPECT_EQ(panel->OnToolTipNeedText(kConnect), u"Disconnect from Orbanth");
  // Counted by the operating system and not by the engine, which proves one real connection to
  // each server.
  EXPECT_EQ(ConnectionsTo(nginx.port()), 1);
  EXPECT_EQ(ConnectionsTo(qrz.port()), 1);

  Connect();
  // The connections close on the connection manager's thread; the window refreshes again on the
  // engine's state change.
  EXPECT_TRUE(publishtest::WaitUntil([&] { return ConnectionsTo(nginx.port()) == 0 && ConnectionsTo(qrz.port()) == 0; }));
  EXPECT_TRUE(publishtest::WaitUntil([&] { return owner.State(kUrl) != 1 && owner.State(kBackupUrl) != 1; }));
  // Stands in for the window's own refresh, without which the button and the edits would keep
  // their connected look.
  owner.UpdateConnectionUi();
  EXPECT_EQ(GetWindowText(panel->GetDlgItem(kConnect)), u"Connect");
  EXPECT_TRUE(Enabled(kUrl));
  EXPECT_TRUE(Enabled(kBackupUrl));
}

TEST_F(ConnectPeerTest, ABackupThatDoesNotListenIsReportedAndThePrimaryStays) {
  ASSERT_NE(engine.core, nullptr);
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(nginx.start());
  // A port that was free a moment ago and has nobody listening now.
  int silent = 0;
  // The listener serves only to obtain a port number, which silent still holds after the socket is
  // closed.
  const int socket = publishtest::ListenOnLoopback(1, &silent);
  ASSERT_GE(socket, 0);
  close(socket);
  SetServers(UrlAt(nginx.port()), UrlAt(silent));
  Connect();
  EXPECT_EQ(owner.State(kUrl), 1);
  EXPECT_NE(owner.State(kBackupUrl), 1);
  // The list must hold exactly this one warning, so the primary's success adds none of its own.
  EXPECT_EQ(owner.CallsStartingWith("ShowWarning"),
            std::vector<std::string>{"ShowWarning Problem with Backup Server : Failure to connect to backup server. "
                                     "Please verify that your Server URL and application name are valid and that "
                                     "your Internet connection is working and retry. (64)"});
  EXPECT_EQ(owner.Count("UpdateConnectionUi"), 1);
  // The primary alone keeps the address locked, and the next click therefore disconnects.
  EXPECT_FALSE(Enabled(kUrl));
  Connect();
  EXPECT_TRUE(publishtest::WaitUntil([&] { return ConnectionsTo(nginx.port()) == 0; }));
}

}  // namespace
