/*
 * Carries out one admin command in two steps. Start checks the arguments, copies them into the
 * object and posts an event naming the answer; when the event comes back, OnAnswer does the work
 * and sends the JSON. A request with a body goes through OnBody first and gets the statistics
 * whatever its query says. Authorisation is applied once, in Post, so OnAnswer relies on the
 * answer number it is given.
 */
#include "AdminRequest.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWConnStatsMgr.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWValue.h"

#include "HTTPConn.h"
#include "HTTPMsg.h"
#include "HTTPVocabulary.h"

using namespace NW;

namespace HTTP {

namespace {

// A number that is the whole text and lies in the range; NaN and infinities are outside.
bool ReadNumberIn(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The end pointer rejects empty text (nothing read) and trailing characters: "1.5x" stops at
    // the x.
    return end != text && *end == '\0' && std::isfinite(value) && value >= low && value <= high;
}

constexpr const char* kRefusal = R"({"result":-1,"errorMsg":"Not authorized access or wrong token!"})";
constexpr uint32_t kCloseEvent = 3u << 16;
constexpr uint32_t kSpeedEvent = 13u << 16;
// The result of PostToClient that is answered with -1; Command also returns it when there is no
// statistics manager.
constexpr int kNoSuchClient = 23;

// Client texts (application and stream names, user data) go into the answer escaped, so that
// none can end a string early or add members.
std::string Escaped(const char* text)
{
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Null for a missing member as well as for one that is no string; Escaped turns that into empty
// text.
const char* TextMember(NWValueTable& table, const char* name)
{
    NWValueNode* value = table.FindMember(name);
    if (value == nullptr || value->GetType() != kNWValueString) return nullptr;
    return static_cast<NWValueString*>(value)->GetText().c_str();
}

// Builds the array of a connection's streams: an entry "1" holding the string "live" gives
// [{"id":1,"name":"live"}]. A value that is no string gives an empty name, and a missing
// streamInfo gives [].
std::string StreamInfoText(NWValueTable& values)
{
    std::string text = "[";
    NWValueNode* info = values.FindMember("streamInfo");
    if (info != nullptr && info->GetType() == kNWValueObject) {
        auto* streams = static_cast<NWValueObject*>(info);
        for (NWValueTableEntry* e = streams->Begin(); e != streams->End(); e = streams->NextEntry(e)) {
            const char* name = "";
            if (e->GetValue() != nullptr && e->GetValue()->GetType() == kNWValueString)
                name = static_cast<NWValueString*>(e->GetValue())->GetText().c_str();
            if (text.size() > 1) text += ",";
            // The entry's name is the stream id, written by the connection as a decimal number.
            text += std::string(R"({"id":)") + std::to_string(std::strtoul(e->GetName().c_str(), nullptr, 10)) +
                    R"(,"name":")" + Escaped(name) + "\"}";
        }
    }
    return text + "]";
}

// What AddEntry gathers over the walk. The time is read once before it, so the durations of one
// answer share the same end point.
struct StatsWalk {
    std::string entries;
    uint32_t count = 0;
    uint32_t now = 0;
};

int AddEntry(NWConnStatsRecord* record, void* context)
{
    auto* walk = static_cast<StatsWalk*>(context);
    char local[32], remote[32];
    nw_sockaddr_to_string(&record->m_localAddress, local, sizeof local);
    nw_sockaddr_to_string(&record->m_remoteAddress, remote, sizeof remote);
    // Large enough for the longest numbers: 64 characters of fixed text and five numbers of up to
    // 20 digits make 164. The closing brace in the format ends the object that is opened below.
    char counts[256];
    std::snprintf(counts, sizeof counts,
                  R"("packetRecv":%llu,"packetSend":%llu,"dataRecv":%llu,"dataSend":%llu,"duration":%lu})",
                  static_cast<unsigned long long>(record->m_packetsReceived),
                  static_cast<unsigned long long>(record->m_packetsSent),
                  static_cast<unsigned long long>(record->m_bytesReceived),
                  static_cast<unsigned long long>(record->m_bytesSent),
                  static_cast<unsigned long>(walk->now - record->m_startTime));
    if (walk->count++ > 0) walk->entries += ",";
    walk->entries += std::string(R"({"clientId":")") + Escaped(record->m_clientId.c_str()) + R"(","localIP":")" +
                     local + R"(","remoteIP":")" + remote + R"(","appName":")" +
                     Escaped(record->m_application.c_str()) + R"(","streamInfo":)" +
                     StreamInfoText(record->m_values) + R"(,"userData":")" +
                     Escaped(TextMember(record->m_values, "udata")) + "\"," + counts;
    return 1;
}

struct UserDataWalk {
    const std::string* userData;
    const NWSockAddr* caller;
    std::string clientId;
};

// The first record with this user data decides: it returns 0 even when the addresses differ, and
// the id then stays empty.
int MatchUserData(NWConnStatsRecord* record, void* context)
{
    auto* walk = static_cast<UserDataWalk*>(context);
    const char* udata = TextMember(record->m_values, "udata");
    if (udata == nullptr || *walk->userData != udata) return 1;
    // Only a caller on the connection's own host learns its id.
    if (nw_sockaddr_equal(&record->m_remoteAddress, walk->caller)) walk->clientId = record->m_clientId.c_str();
    return 0;
}

} // namespace

std::string AdminRequest::StatsText(NWConnStatsMgr* stats)
{
    StatsWalk walk;
    walk.now = static_cast<uint32_t>(nw_time());
    if (stats != nullptr) stats->ForEach(AddEntry, &walk);
    return R"({"NumOfConns":)" + std::to_string(walk.count) + R"(,"Stats":[)" + walk.entries + "]}";
}

// An empty result means that no record has the user data, that the one found belongs to another
// host, or that there is no manager.
std::string AdminRequest::FindClientByUserData(NWConnStatsMgr* stats, const std::string& userData,
                                               const NWSockAddr& caller)
{
    UserDataWalk walk{&userData, &caller, {}};
    if (stats != nullptr) stats->ForEach(MatchUserData, &walk);
    return walk.clientId;
}

// Nothing is carried out here. The arguments are copied because the command runs only when the
// posted event arrives.
void AdminRequest::Start(const HTTPMsg& request, bool authorised)
{
    m_remote = request.GetRemoteAddress();
    m_authorised = authorised;
    m_contentLength = request.GetContentLength();
    if (m_contentLength > 0) {
        // The body carries no command: once it is complete the answer is the statistics.
        m_state = kCollectingBody;
        m_connection->RequestMore();
        return;
    }
    const char* method = request.GetQueryArg("method");
    if (method == nullptr) return Refuse("Missing method");
    const char* clientId = request.GetQueryArg("clientId");
    if (strcasecmp(method, "stats") == 0) {
        Post(kAnswerStats);
    } else if (strcasecmp(method, "close") == 0) {
        if (clientId == nullptr) return Refuse("Missing clientId");
        // Keeps at most 8 characters, so a longer id is cut rather than refused; strnlen stops at
        // the end of a shorter one.
        m_clientId.assign(clientId, strnlen(clientId, kClientIdLength));
        Post(kAnswerClose);
    } else if (strcasecmp(method, "getClientIdByUserData") == 0) {
        const char* udata = request.GetQueryArg("udata");
        if (udata == nullptr) return Refuse("Missing udata");
        m_userData.assign(udata, strnlen(udata, kMaxUserData));
        Post(kAnswerUserData);
    } else if (strcasecmp(method, "speed") == 0) {
        const char* streamId = request.GetQueryArg("streamId");
        const char* ratio = request.GetQueryArg("ratio");
        if (clientId == nullptr || streamId == nullptr || ratio == nullptr)
            return Refuse("Missing clientId, streamId or ratio");
        double id = 0;
        double speed = 0;
        // A double holds every 32-bit integer exactly, so the limit is sharp: 4294967295 passes
        // and 4294967296 is refused. The floor comparison refuses fractions such as 1.5.
        if (!ReadNumberIn(streamId, 0, UINT32_MAX, id) || id != std::floor(id) ||
            !ReadNumberIn(ratio, 0, kMaxRatio, speed))
            return Refuse("streamId or ratio out of range");
        m_clientId.assign(clientId, strnlen(clientId, kClientIdLength));
        m_streamId = static_cast<unsigned long>(id);
        // The speed travels as whole hundredths with the rest cut off: 1.259 becomes 125, and the
        // answer shows 1.25.
        m_speed = static_cast<uint32_t>(speed * 100);
        Post(kAnswerSpeed);
    } else {
        Refuse("Unknown method");
    }
}

void AdminRequest::Refuse(const char* reason)
{
    m_reason = reason;
    Post(kAnswerBadRequest);
}

// Without authorisation every answer but the bad request turns into the refusal, before any
// command can run. Commands and completed bodies both pass through here, so a new answer is
// covered as long as it is posted this way.
void AdminRequest::Post(uint8_t answer)
{
    if (!m_authorised && answer != kAnswerBadRequest) answer = kAnswerRefusal;
    m_connection->PostFilterEvent(answer, nullptr, 0);
}

void AdminRequest::OnBody(NWBuffer& received)
{
    // Body bytes are only counted and then dropped, and the count must be taken before the buffer
    // is reset.
    m_received += received.GetReadable();
    received.Reset(1);
    if (m_state != kCollectingBody) return;
    if (m_received < m_contentLength) {
        m_connection->RequestMore();
        return;
    }
    // Leaving the collecting state first keeps later bytes from posting a second answer.
    m_state = kAnswering;
    Post(kAnswerStats);
}

void AdminRequest::OnAnswer(uint8_t answer)
{
    switch (answer) {
    case kAnswerStats: Send(kStatusOK, StatsText(m_stats)); break;
    case kAnswerClose:
        // Only the missing client gives -1; any other result of posting counts as success.
        Send(kStatusOK, Command(kCloseEvent, 0, 0) == kNoSuchClient ? R"({"result":-1})" : R"({"result":0})");
        break;
    // The refusal does not use the status of a bad request, so a caller has to look at the result
    // member.
    case kAnswerRefusal: Send(kStatusNonAuthoritative, kRefusal); break;
    case kAnswerUserData:
        Send(kStatusOK, R"({"userData":")" + Escaped(m_userData.c_str()) + R"(","clientId":")" +
                            Escaped(FindClientByUserData(m_stats, m_userData, m_remote).c_str()) + "\"}");
        break;
    case kAnswerSpeed: {
        int result = Command(kSpeedEvent, m_streamId, m_speed);
        // The id has at most 8 characters, each up to 6 when escaped. These 48, 36 of fixed text,
        // 10 digits of stream id and "100.00" make 100.
        char text[160];
        std::snprintf(text, sizeof text, R"({"clientId":"%s","streamId":%lu,"speed":%.2f})",
                      Escaped(m_clientId.c_str()).c_str(), m_streamId, m_speed * 0.01);
        Send(kStatusOK, result == kNoSuchClient ? R"({"result":-1})" : text);
        break;
    }
    default:
        Send(kStatusBadRequest, R"({"result":-1,"errorMsg":")" + Escaped(m_reason.c_str()) + "\"}");
        break;
    }
}

// For a speed change the pointer argument carries the stream id as a plain number, not an address,
// and the value carries the hundredths. Closing sends 0 for both.
int AdminRequest::Command(uint32_t eventWord, uintptr_t pointer, uintptr_t value)
{
    if (m_stats == nullptr) return kNoSuchClient;
    // The event reaches the RTMP connection on its own task.
    return m_stats->PostToClient(m_clientId.c_str(), eventWord, reinterpret_cast<void*>(pointer),
                                 static_cast<uint32_t>(value), 0, nullptr);
}

void AdminRequest::Send(uint32_t statusKind, const std::string& body)
{
    // The answer is written through the same message object that held the request, so what is
    // needed from the query must have been copied by Start.
    HTTPMsg& answer = m_connection->Request();
    int64_t now = nw_time();
    answer.SetStatus(statusKind, true);
    answer.WriteStatusLine();
    answer.WriteHeader(HTTPConn::kServerHeader, nullptr);
    answer.WriteDateHeader("Date", now);
    answer.WriteHeader("Content-Type", "application/json");
    if (!body.empty()) answer.WriteNumberHeader("Content-Length", static_cast<int64_t>(body.size()));
    answer.WriteDateHeader("Expires", now);
    answer.WriteDateHeader("Last-Modified", now);
    // With a null value the name argument holds the complete header line.
    answer.WriteHeader("Pragma: no-cache", nullptr);
    answer.WriteHeader("Cache-Control: no-cache", nullptr);
    // Every answer closes its connection.
    answer.WriteHeader("Connection: close", nullptr);
    answer.EndHeaders();
    m_reply.Send(m_connection, answer.Response(), body);
}

} // namespace HTTP
