#pragma once
// One request of the /admin interface: the command and its arguments, a request body counted
// until it is complete, and the JSON answer sent head first, then body.
#include <cstdint>
#include <string>

#include "NWMP/NWSockAddr.h"

#include "HTTPReply.h"

namespace NW {
class NWBuffer;
class NWConnStatsMgr;
} // namespace NW

namespace HTTP {

class HTTPConn;
class HTTPMsg;

class AdminRequest {
public:
    // Filter events: the answer to send.
    enum Answer : uint8_t {
        kAnswerStats = 1,
        kAnswerClose = 2,
        kAnswerRefusal = 3,
        kAnswerUserData = 4,
        kAnswerSpeed = 5,
        kAnswerBadRequest = 6,
    };
    enum State : uint32_t { kAnswering = 0, kCollectingBody = 5 };
    static constexpr size_t kClientIdLength = 8;
    static constexpr size_t kMaxUserData = 259;
    // The playback ratios "speed" takes; outside them, and for a streamId that is no 32-bit
    // number, the answer is 400.
    static constexpr double kMaxRatio = 100.0;

    AdminRequest(HTTPConn* connection, NW::NWConnStatsMgr* stats) : m_connection(connection), m_stats(stats) {}

    // Reads the command and posts the answer to send (or waits for the body).
    void Start(const HTTPMsg& request, bool authorised);
    void OnBody(NW::NWBuffer& received);
    void OnAnswer(uint8_t answer);
    void OnSent() { m_reply.OnSent(m_connection); }

    // The JSON texts, built from the statistics records.
    static std::string StatsText(NW::NWConnStatsMgr* stats);
    static std::string FindClientByUserData(NW::NWConnStatsMgr* stats, const std::string& userData,
                                            const NW::NWSockAddr& caller);

private:
    void Post(uint8_t answer);
    // 400 with the reason.
    void Refuse(const char* reason);
    void Send(uint32_t statusKind, const std::string& body);
    // Posts the event to the RTMP connection of the client id; 23 when none has it.
    int Command(uint32_t eventWord, uintptr_t pointer, uintptr_t value);

    HTTPConn* m_connection;
    NW::NWConnStatsMgr* m_stats;
    uint32_t m_state = kAnswering;
    bool m_authorised = false;
    int64_t m_contentLength = 0;
    int64_t m_received = 0;
    std::string m_clientId;
    std::string m_userData;
    unsigned long m_streamId = 0;
    uint32_t m_speed = 0;
    std::string m_reason;
    HTTPReply m_reply;
    NW::NWSockAddr m_remote{};
};

} // namespace HTTP
