/*
 * Holds the process-wide LiveSync settings and objects and connects them with each other.
 * LiveSyncConfigure makes the objects and has to run before LiveSyncStart, which listens and
 * dials. On the source, the publish hook passes each stream name to the server's broadcast. On the
 * edge, the client hands received names to the router list, which can ask the source again through
 * the client. The shared state is guarded by LiveSyncLock.
 */
#include "LiveSync.h"

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWRandom.h"
#include "NWMP/NWSockAddr.h"

#include "LiveRouterList.h"
#include "LiveStreams.h"
#include "LiveSyncClient.h"
#include "LiveSyncServer.h"

using namespace NW;

namespace RTMP {

namespace {

struct LiveSyncState {
    LiveSyncSettings settings;
    LiveSyncServer* server = nullptr;
    LiveSyncClient* client = nullptr;
    bool started = false;
};

// Guarded by LiveSyncLock.
LiveSyncState& State()
{
    // Allocated and never freed, so threads still running at process exit do not meet a destroyed
    // object.
    static LiveSyncState* state = new LiveSyncState;
    return *state;
}

std::string Cut(const std::string& text) { return text.substr(0, LiveSyncSettings::kMaxText); }

void ConfigurationError(const std::string& text)
{
    nw_log_error(__FILE__, __LINE__, "LiveSyncConfigure", "%s", text.c_str());
}

// Publisher registration, under LiveSyncLock.
void AnnouncePublished(const char* name)
{
    if (State().server != nullptr)
        State().server->BroadcastLiveSync(name);
}

// The edge's pulls, made with the client and kept for the life of the process.
LiveRouterList& Routers()
{
    static LiveRouterList* routers = new LiveRouterList;
    return *routers;
}

int PullFromSource(const char* name) { return Routers().PullFromSource(name); }

// The client pointer is the owner given to SetOwner and must be a LiveSyncClient. The result is an
// error code while the client is not connected.
int AskSourceAgain(void* client, const char* name) { return static_cast<LiveSyncClient*>(client)->SendLiveSync(name); }

bool IsDottedIPv4(const std::string& text)
{
    uint8_t address[4];
    return nw_inet_pton4(text.c_str(), address) == 1;
}

} // namespace

const std::string& LiveSyncId()
{
    static const std::string id = [] {
        // 64 characters and a terminating zero. The static initialiser runs once, even when
        // several threads ask first at the same time.
        char text[65] = {};
        nw_make_random_id(text, 64);
        return std::string(text, 64);
    }();
    return id;
}

int LiveSyncConfigure(uint32_t roles, uint32_t workers, bool ipv6, const LiveSyncSettings& given)
{
    NWMutexLock lock(LiveSyncLock());
    LiveSyncState& state = State();
    LiveSyncSettings& s = state.settings;
    // A later call replaces the settings, while objects that already exist are kept as they are.
    s = given;
    for (std::string* text : {&s.sourceServiceAddress, &s.sourceSyncAddress, &s.sourceSyncToken, &s.localSyncAddress,
                              &s.localSyncToken})
        *text = Cut(*text);

    // The roles are bits, so 3 asks for both source and edge.
    if ((roles & kLiveSyncSource) && state.server == nullptr) {
        if (s.localSyncToken.empty()) {
            ConfigurationError("LocalServerSyncToken is empty: the LiveSync source accepts no edge");
        } else {
            LiveSyncServer* server = new LiveSyncServer;
            int result = server->Init(s.localSyncToken, workers, ipv6);
            if (result != 0) {
                // The server is not yet in the state, so nobody else can hold it. This return also
                // skips the edge role, unlike an empty token, which only leaves out the source.
                delete server;
                return result;
            }
            state.server = server;
            SetPublishHook(AnnouncePublished);
        }
    }
    if (!(roles & kLiveSyncEdge) || state.client != nullptr)
        return 0;
    if (!IsDottedIPv4(s.sourceSyncAddress)) {
        ConfigurationError("SourceServerSyncIP \"" + s.sourceSyncAddress +
                           "\" is not a dotted IPv4 address: the edge cannot connect to its source");
        return 0;
    }
    LiveSyncClient* client = new LiveSyncClient;
    if (client->Configure(s.sourceSyncAddress, s.sourceSyncPort, s.sourceSyncToken) != 0) {
        ConfigurationError("SourceServerSyncToken is empty: the edge does not connect to its source");
        delete client;
        return 0;
    }
    // The source admits the pulls' connects on the keyed proof under the shared token.
    Routers().Configure(s.sourceServiceAddress, s.sourceServicePort, s.sourceSyncToken);
    // The router list and the client refer to each other. Both directions are set before the
    // client is stored, so the first name it receives already has a pull function.
    Routers().SetOwner(client, AskSourceAgain);
    client->SetPullFunction(PullFromSource);
    state.client = client;
    return 0;
}

int LiveSyncStart()
{
    LiveSyncServer* server = nullptr;
    LiveSyncClient* client = nullptr;
    uint16_t port = 0;
    {
        // The lock covers only the copying of the pointers and the port; listening and connecting
        // happen outside it.
        NWMutexLock lock(LiveSyncLock());
        if (State().started)
            return 0;
        server = State().server;
        client = State().client;
        port = State().settings.sourceSyncPort;
    }
    if (server != nullptr) {
        int result = server->Start(port);
        if (result != 0)
            return result;
    }
    {
        NWMutexLock lock(LiveSyncLock());
        // Set only after the listen has succeeded, so a failed one can be repeated. The connect
        // comes later, and its error does not reset the flag.
        State().started = true;
    }
    return client != nullptr ? client->Connect() : 0;
}

std::string LiveSyncLocalToken()
{
    NWMutexLock lock(LiveSyncLock());
    return State().settings.localSyncToken;
}

LiveSyncServer* GetLiveSyncServer()
{
    NWMutexLock lock(LiveSyncLock());
    return State().server;
}

LiveSyncClient* GetLiveSyncClient()
{
    NWMutexLock lock(LiveSyncLock());
    return State().client;
}

} // namespace RTMP
