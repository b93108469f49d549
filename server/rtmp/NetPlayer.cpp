/*
 * Drives one remote play as a small state machine fed by the server's replies. Init obtains the
 * connection and Connect starts it; the connect reply then creates the stream object and asks for
 * a stream id, and the id reply makes Play usable. The state, the stream and the connection
 * pointer are shared by callers and connection callbacks under m_lock, which is released before
 * the owner is told of an event.
 */
#include "NetPlayer.h"

#include <cstring>

#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "CommandArgs.h"
#include "Connector.h"
#include "IRPCHandler.h"
#include "MCommand.h"
#include "NetConnOut.h"
#include "NetStreamOut.h"

using namespace AMFUtils;

namespace RTMP {

namespace {

// "code" of the information object, or of the command object when the other has none.
std::string CodeOf(const MCommand& command)
{
    // A missing value or one that is not a table casts to null and is passed over, as is a code
    // that is not a string, so the command object still gets its turn.
    for (AMFVar* value : {command.Argument(), command.CommandObject()}) {
        const auto* table = dynamic_cast<const AMFTable*>(value);
        const AMFVar* code = table != nullptr ? table->Find("code") : nullptr;
        if (code != nullptr && code->TypeId() == kAMFString) return static_cast<const AMFString*>(code)->Text();
    }
    return {};
}

bool IsPlayFailure(const std::string& code)
{
    for (const char* failure : {"NetStream.Play.Failed", "NetStream.Play.FileStructureInvalid",
                                "NetStream.Play.InsufficientBW", "NetStream.Play.NoSupportedTrackFound",
                                "NetStream.Play.StreamNotFound"})
        if (code == failure) return true;
    return false;
}

} // namespace

NetPlayer::NetPlayer() = default;

NetPlayer::~NetPlayer()
{
    // Declared outside the locked block so that the stream is destroyed after m_lock has been
    // released.
    std::unique_ptr<NetStreamOut> stream;
    {
        NW::NWMutexLock lock(m_lock);
        stream = std::move(m_stream);
        // A connection that never got this player as its responder would otherwise stay open.
        if (m_connection != nullptr && !m_connectStarted) m_connection->Close();
    }
}

int NetPlayer::Init(IRPCHandler* owner)
{
    NW::NWMutexLock lock(m_lock);
    m_owner = owner;
    m_connection = Connector::CreateConnection();
    return m_connection != nullptr ? 0 : 1;
}

int NetPlayer::Connect(const std::string& url, const std::string& proofToken)
{
    NW::NWMutexLock lock(m_lock);
    if (m_connectStarted || m_connection == nullptr) return 0;
    // Set before the attempt and kept when it fails, so a URL that is refused uses up the player's
    // one connect.
    m_connectStarted = true;
    if (m_connection->Connect(url.c_str(), this, proofToken) != 0) {
        m_connection->Close();
        return 0;
    }
    // The lock is held across the connect call, so a reply handled on the connection's task
    // changes the state after this line, not before it.
    m_state = kConnecting;
    return 1;
}

int NetPlayer::Play(const std::string& name, double start, double duration)
{
    NW::NWMutexLock lock(m_lock);
    // States compare by number: kPlaying (5) and kStopped (9) pass as well as kStreamCreated (4),
    // so a stopped stream can be played again. A closed connection resets the state to kNew and
    // fails here.
    if (m_state < kStreamCreated || m_stream == nullptr) return 0;
    m_stream->Play(name, start, duration);
    return 1;
}

void NetPlayer::Close()
{
    NW::NWMutexLock lock(m_lock);
    if (m_connection != nullptr) m_connection->Close();
}

uint32_t NetPlayer::GetState()
{
    NW::NWMutexLock lock(m_lock);
    return m_state;
}

int NetPlayer::Tell(uint32_t event, int value, const void* object)
{
    IRPCHandler* owner = nullptr;
    {
        NW::NWMutexLock lock(m_lock);
        owner = m_owner;
    }
    // Without an owner the value comes back unchanged, which makes it the default answer of
    // OnConnectEvent.
    return owner != nullptr ? owner->OnEvent(event, value, object) : value;
}

int NetPlayer::OnConnectEvent(int value) { return Tell(IRPCHandler::kConnectResult, value); }

void NetPlayer::OnCommand(MCommand& command)
{
    const char* name = command.Name();
    std::string code = CodeOf(command);
    if (std::strcmp(name, "_result") == 0) {
        double id = 0;
        if (code == "NetConnection.Connect.Success") {
            NW::NWMutexLock lock(m_lock);
            // A repeated success reply finds the stream already made and is dropped, so a second
            // "createStream" is not sent.
            if (m_connection == nullptr || m_stream != nullptr) return;
            m_stream = std::make_unique<NetStreamOut>(m_connection, this);
            m_stream->CreateStream();
        } else if (NumberAt(command, 3, id) && id >= 1 && id <= 4294967295.0) {
            // The answer to "createStream": the new stream's id after the command object.
            {
                NW::NWMutexLock lock(m_lock);
                if (m_stream == nullptr || m_state >= kStreamCreated) return;
                // The id was checked to lie between 1 and 4294967295, a test NaN fails too, so
                // this cast stays in range.
                m_stream->SetStreamId(static_cast<uint32_t>(id));
                m_state = kStreamCreated;
            }
            Tell(IRPCHandler::kStreamCreated, 0);
        }
    } else if (std::strcmp(name, "onStatus") == 0) {
        if (code == "NetStream.Play.Reset") {
            Tell(IRPCHandler::kPlayReset, 0);
        } else if (code == "NetStream.Play.Start") {
            {
                NW::NWMutexLock lock(m_lock);
                m_state = kPlaying;
            }
            Tell(IRPCHandler::kPlayStarted, 0);
        } else if (code == "NetStream.Play.Stop") {
            {
                NW::NWMutexLock lock(m_lock);
                m_state = kStopped;
            }
            Tell(IRPCHandler::kPlayStopped, 1);
        } else if (IsPlayFailure(code)) {
            Tell(IRPCHandler::kPlayFailed, 0);
        }
    } else if (std::strcmp(name, "_error") == 0) {
        if (code == "NetConnection.Connect.Failed" || code == "NetConnection.Connect.Rejected")
            Tell(IRPCHandler::kConnectRefused, 0);
        else if (IsPlayFailure(code))
            Tell(IRPCHandler::kPlayFailed, 0);
    }
}

void NetPlayer::OnMedia(const PPacket& packet) { Tell(IRPCHandler::kMedia, 0, &packet); }

void NetPlayer::OnStreamEvent(uint32_t event) { Tell(IRPCHandler::kStreamEvent, static_cast<int>(event)); }

void NetPlayer::OnConnectionClosed(NetConnOut* connection)
{
    bool own = false;
    {
        NW::NWMutexLock lock(m_lock);
        own = connection == m_connection;
        if (own) {
            m_connection = nullptr;
            m_state = kNew;
            // The stream was built with this connection's pointer, so it has to let go of it here.
            // The stream object itself stays until the player is destroyed.
            if (m_stream != nullptr) m_stream->Detach();
        }
    }
    if (own) Tell(IRPCHandler::kConnectionClosed, 1);
}

} // namespace RTMP
