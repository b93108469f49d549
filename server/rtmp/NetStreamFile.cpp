// The file side of a net stream: recorded playback through an FLV player, with seek and pause.
#include <cmath>
#include <string>

#include "CommandArgs.h"
#include "MCommand.h"
#include "MCtrl.h"
#include "MsgQueue.h"
#include "NetStream.h"
#include "StreamConnection.h"
#include "StreamNameArgs.h"
#include "StreamStatus.h"

using namespace AMFUtils;

namespace RTMP {

namespace {

// A client's time in ms, kept within what the index can search (any number, NaN included).
int64_t ClientTime(double value)
{
    // The negated comparison also catches NaN, which becomes 0. Both bounds are applied before the
    // cast because converting an out-of-range double to int64_t is undefined; infinity, for
    // example, comes out as 1e12.
    if (!(value > -1e12)) return std::isnan(value) ? 0 : int64_t(-1e12);
    return value < 1e12 ? int64_t(value) : int64_t(1e12);
}

} // namespace

int NetStream::StartFilePlayback(const std::string& name)
{
    // While a reopen is pending nothing more needs starting: PlayCurrentFile looks up the play
    // list's current item only when the old player has stopped, so a newer choice is picked up
    // then.
    if (m_reopen != 0) return 0;
    std::string path;
    if (!m_connection->ResolveMediaPath(name.c_str(), path)) return 38;
    if (m_player && m_player->GetLifeState() == FLVUtils::FLVPlayer::kClosed) m_player.reset();
    int32_t state = m_player ? m_player->GetPlayState() : FLVUtils::FLVPlayer::kIdle;
    if (m_player && state >= FLVUtils::FLVPlayer::kPlaying && state <= 6 && state != FLVUtils::FLVPlayer::kPaused) {
        // The player still finishes a read: the item plays once it has stopped.
        m_reopen = kReopening;
        m_mode = kFilePlayback;
        // m_reopen has to be set before Stop, because OnPlayerStopped ignores a stop that finds no
        // kReopening there.
        m_player->Stop();
        return 0;
    }
    if (!m_player) {
        m_player = std::make_unique<FLVUtils::FLVPlayer>();
        if (m_player->Init(m_connection->GetConnectionTask(), this) != 0) {
            // A player whose Init failed is not kept, so the next attempt creates a fresh one.
            m_player.reset();
            return 1;
        }
    }
    // A player that could not start stays for the next item: this may run inside one of its calls.
    int result = PlayCurrentFile();
    // The mode changes only on success; a failed start leaves the stream's previous mode in place
    // and hands the code to the caller.
    if (result == 0) m_mode = kFilePlayback;
    return result;
}

// Takes the item from the play list anew instead of from its caller, which lets both a direct
// start and a delayed reopen use it. Returns 38 when there is no item or no file, otherwise the
// player's own result. The index path is the media path with ".idx" appended.
int NetStream::PlayCurrentFile()
{
    PlayItem* item = m_playList ? m_playList->Current() : nullptr;
    std::string path;
    if (item == nullptr || !m_connection->ResolveMediaPath(MapStreamFileName(item->name.Name()).c_str(), path))
        return 38;
    return m_player->Play(path.c_str(), (path + ".idx").c_str(), item->start, item->duration);
}

void NetStream::OnIndexReady()
{
    // Only an event carrying the stream id is posted here; playback itself starts in
    // StartIndexedPlay.
    m_connection->PostStreamEvent(StreamConnection::kEvIndexReady, m_streamId, 0, 0);
}

void NetStream::StartIndexedPlay()
{
    // The stream may have changed mode or lost its player since the index was requested, in which
    // case the news no longer matters.
    if (m_mode != kFilePlayback || !m_player) return;
    if (m_player->StartPlay() != 0) {
        SendStatus(kPlayFailed, nullptr);
        m_player->Stop();
        m_mode = kIdle;
    }
    m_connection->SendPending();
}

void NetStream::OnFilePlayStart()
{
    // The client is told that the stream is recorded, has begun and is playing before SendNext
    // asks for the first packet.
    SendUserControl(MCtrlUserCtrl::kStreamIsRecorded);
    SendUserControl(MCtrlUserCtrl::kStreamBegin);
    SendStatus(kPlayReset, nullptr);
    SendStatus(kPlayStart, nullptr);
    m_player->SendNext();
    m_connection->SendPending();
}

void NetStream::SendFilePacket(const PPacket& packet)
{
    // The packet is const, so the channel is cleared in a copy of its header.
    PHeader header = packet.m_header;
    header.channel = 0;
    WritePacket(header, const_cast<NW::NWBuffer&>(packet.m_payload));
    Notifier notifier;
    // Queued behind the packet, so that _OnPacketSent comes after it in the connection's queue.
    notifier.Set(Notifier::kCallback, m_streamId, _OnPacketSent, 0, 0);
    notifier.m_stream = this;
    m_connection->QueueNotifier(notifier);
    m_connection->SendPending();
}

void NetStream::ScheduleCallback(Callback callback, void* argument)
{
    // There is a single slot: a second request made before the first has run replaces it.
    m_scheduled = callback;
    m_scheduledArgument = argument;
    // The hold is queued ahead of the callback notifier, and _OnScheduled later uses the slot
    // filled above.
    Notifier hold;
    hold.Set(Notifier::kHoldSendingAlt, m_streamId, nullptr, 0, 0);
    m_connection->QueueNotifier(hold);
    Notifier call;
    call.Set(Notifier::kCallback, m_streamId, _OnScheduled, 0, 0);
    call.m_stream = this;
    m_connection->QueueNotifier(call);
    m_connection->SendPending();
}

void NetStream::_OnScheduled(Notifier& notifier)
{
    auto* stream = static_cast<NetStream*>(notifier.m_stream);
    // Only the player that asked is called back, and only while it plays here.
    if (stream->m_mode != kFilePlayback || !stream->m_player || stream->m_scheduled == nullptr ||
        stream->m_scheduledArgument != stream->m_player.get())
        return;
    Callback callback = stream->m_scheduled;
    // The slot is emptied before the call, so the callback can schedule itself again without its
    // new request being wiped.
    stream->m_scheduled = nullptr;
    callback(stream->m_scheduledArgument);
}

void NetStream::OnSeek()
{
    // Notifiers queued for the old position go first, before anything about the new position is
    // sent.
    m_connection->RemoveNotifiers(m_streamId);
    m_connection->EndOutboundPause();
    MCtrlChunkSize chunkSize(kPlayChunkSize);
    // The new chunk size is announced before it is applied, since the receiver can split chunks
    // correctly only once it has read this message.
    m_connection->SendMessage(chunkSize);
    m_connection->SetOutgoingChunkSize(kPlayChunkSize);
    SendUserControl(MCtrlUserCtrl::kStreamEof);
    SendUserControl(MCtrlUserCtrl::kStreamIsRecorded);
    SendUserControl(MCtrlUserCtrl::kStreamBegin);
    SendStatus(kPlayStart, nullptr);
    SendStatus(kSeekNotify, nullptr);
    m_connection->SendPending();
}

// Also called when a read completes: the notice goes out at once.
void NetStream::OnPause()
{
    SendStatus(kPauseNotify, nullptr);
    m_connection->SendPending();
}

void NetStream::OnPlayComplete()
{
    // With another item in the list the client gets no end-of-stream notices; those are sent only
    // after the last one.
    if (m_playList && m_playList->Next() != nullptr) {
        if (PlayCurrentItem() != 0) SendStatus(kPlayStreamNotFound, nullptr);
    } else {
        SendUserControl(MCtrlUserCtrl::kStreamEof);
        SendStatus(kPlayComplete, nullptr);
        // Players end on the stop, not on the completion.
        SendStatus(kPlayStop, nullptr);
    }
    m_connection->SendPending();
}

void NetStream::OnPlayerStopped()
{
    // Other stops need no action; only one requested by StartFilePlayback leads to a new start.
    // The marker is cleared before playing, so later starts are not taken for a pending reopen.
    if (m_reopen != kReopening) return;
    m_reopen = 0;
    if (PlayCurrentFile() != 0) {
        m_mode = kIdle;
        SendStatus(kPlayFailed, nullptr);
        m_connection->SendPending();
    }
}

void NetStream::Seek(MCommand& command)
{
    double time = 0;
    // Value 3 follows the name, transaction id and command object. On success nothing is sent from
    // here, as OnSeek carries the notices.
    if (NumberAt(command, 3, time) && m_player && m_player->Seek(ClientTime(time)) == 0) return;
    SendStatus(kSeekFailed, nullptr);
}

void NetStream::Pause(MCommand& command)
{
    // Both the flag (value 3) and the time (value 4) must be present, hence at least five values.
    if (command.ValueCount() < 5) {
        SendStatus(kPauseFailed, nullptr);
        return;
    }
    const AMFVar* flag = command.ValueAt(3);
    // A flag that is missing or not a boolean counts as false and therefore resumes playback.
    bool pause = flag != nullptr && flag->TypeId() == kAMFBool && static_cast<const AMFBool*>(flag)->m_value;
    double time = 0;
    NumberAt(command, 4, time);
    if (m_mode != kFilePlayback || !m_player) return;
    if (pause) m_player->Pause(ClientTime(time));
    else m_player->Unpause();
}

} // namespace RTMP
