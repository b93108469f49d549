// The publishing connection against nginx with its RTMP module and QRZCore, each started by
// the test: connect, publish, a second publisher of the same name, unpublish.
#include <gtest/gtest.h>

#include "publish/connection/CConnection.h"
#include "publish/connection/CConnectionSink.h"
#include "publish/testsupport/RtmpServerPeer.h"

namespace publish {
namespace {

using publishtest::RtmpServerPeer;

// Each test starts its own server of the kind given by the parameter, so a published name or a
// stopped server does not carry over to the next test.
class ConnectionPeerTest : public testing::TestWithParam<RtmpServerPeer::Kind> {
 protected:
  void SetUp() override {
    server = std::make_unique<RtmpServerPeer>(GetParam());
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that is not there.
    ASSERT_TRUE(server->start()) << server->name() << " does not start";
    url = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live";
  }

  std::unique_ptr<RtmpServerPeer> server;
  std::string url;
  CConnectionSink primaryLog{"", "Primary", nullptr};
  CConnectionSink backupLog{"", "Backup", nullptr};
};

TEST_P(ConnectionPeerTest, PublishesAndRefusesASecondPublisherOfTheName) {
  CConnection first(&primaryLog), second(&backupLog);
  ASSERT_EQ(first.Connect(url.c_str(), nullptr, 0, nullptr), IConnection::kConnected);
  ASSERT_EQ(second.Connect(url.c_str(), nullptr, 0, nullptr), IConnection::kConnected);
  // Neither server sends a version text this client reads.
  std::string version;
  EXPECT_EQ(first.GetServerVersionText(version), "");
  EXPECT_EQ(first.GetServerVersion(), 0);

  ASSERT_TRUE(first.Publish("show", "live", 25, 800));
  EXPECT_EQ(first.GetStreamState("show"), 0);
  // The first connection still holds the name, so the server has to refuse it, and the refused
  // stream must not count as published.
  EXPECT_FALSE(second.Publish("show", "live", 25, 800));
  EXPECT_EQ(second.GetStreamState("show"), 1);
  // The refusal concerns the name alone; the same connection can go on to publish another.
  EXPECT_TRUE(second.Publish("other", "live", 25, 800));

  first.Unpublish("show");
  EXPECT_EQ(first.GetStreamState("show"), 1);
  // The name is free again.
  EXPECT_TRUE(second.Publish("show", "live", 25, 800));
  // Both streams are still published here, so Disconnect has to end them without an Unpublish.
  EXPECT_TRUE(second.Disconnect());
  EXPECT_EQ(second.GetState(), 0);
  EXPECT_EQ(second.GetStreamState("other"), 1);
}

TEST_P(ConnectionPeerTest, NothingListeningFails) {
  // The URL keeps the port the server had, so the connect meets a port nobody listens on.
  server->stop();
  CConnection connection(&primaryLog);
  EXPECT_EQ(connection.Connect(url.c_str(), nullptr, 0, nullptr), IConnection::kFailed);
  EXPECT_EQ(connection.GetState(), 0);
  EXPECT_FALSE(connection.Publish("show", "live", 25, 800));
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectionPeerTest,
                         testing::Values(RtmpServerPeer::Kind::kNginx, RtmpServerPeer::Kind::kQrzCore),
                         [](const testing::TestParamInfo<RtmpServerPeer::Kind>& info) {
                           // The text becomes part of the test's name, where gtest accepts only
                           // letters, digits and underscores.
                           return std::string(info.param == RtmpServerPeer::Kind::kNginx ? "Nginx" : "QrzCore");
                         });

}  // namespace
}  // namespace publish
