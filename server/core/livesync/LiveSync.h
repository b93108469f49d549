#pragma once
// LiveSync keeps edge core servers informed of the live streams of their source: the process's
// settings, its identity, and the start-up steps that make the source's LiveSync server and the
// edge's LiveSync client.
#include <cstdint>
#include <string>

namespace RTMP {

class LiveSyncClient;
class LiveSyncServer;

struct LiveSyncSettings {
    // Every text is cut to kMaxText characters.
    static constexpr size_t kMaxText = 64;

    std::string sourceServiceAddress;
    uint16_t sourceServicePort = 0;
    std::string sourceSyncAddress;
    uint16_t sourceSyncPort = 0;
    std::string sourceSyncToken;
    std::string localSyncAddress;
    uint16_t localSyncPort = 0;
    std::string localSyncToken;
};

enum LiveSyncRole : uint32_t { kLiveSyncSource = 1, kLiveSyncEdge = 2 };

// 64 random letters and digits, made once per process: "connect" tells the source who asks.
const std::string& LiveSyncId();

// Stores the settings and makes the objects of the roles, once per process; 0 or an error code.
// A role that cannot work (an empty token, a sync address that is not a dotted IPv4 address) is
// reported as a configuration error and left out; the other role and the process go on.
int LiveSyncConfigure(uint32_t roles, uint32_t workers, bool ipv6, const LiveSyncSettings& settings);
// Listens as the source and connects as the edge, once per process; a failed listen is returned
// and tried again by the next call.
int LiveSyncStart();

// LocalServerSyncToken: the key of the proof that admits this source's edges without a
// media-access token.
std::string LiveSyncLocalToken();

// The process's objects, or null; they live until the process ends.
LiveSyncServer* GetLiveSyncServer();
LiveSyncClient* GetLiveSyncClient();

} // namespace RTMP
