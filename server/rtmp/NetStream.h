#pragma once
// One message stream of a server connection, made by "createStream": it takes the stream-level
// commands and a publisher's media, decides between live and recorded sources, starts live
// publishing and recording, and is the sink through which live packets and file playback reach
// its client.
#include <cstdint>
#include <memory>
#include <string>

#include "ChunkAssembler.h"
#include "FLVPlayer.h"
#include "FLVPlayerHandler.h"
#include "FLVRecorder.h"
#include "PlayList.h"

namespace RTMP {

class MBase;
class MCommand;
class Notifier;
class Publisher;
class StreamConnection;
class Subscriber;

class NetStream : public FLVUtils::FLVPlayerHandler {
public:
    enum Mode : int32_t {
        kIdle = 0, kLiveSubscriber = 1, kFilePlayback = 2, kLivePublisher = 3, kRecording = 4,
        kPublishRecord = 5, kPublishAppend = 6,
    };
    static constexpr uint32_t kPlayChunkSize = 4096;

    NetStream();
    ~NetStream() override;
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;

    int Bind(StreamConnection* connection, uint32_t streamId);
    void OnChunk(const PHeader& header, const uint8_t* bytes, uint32_t length);
    void OnCommand(MCommand& command);
    void OnMedia(const PPacket& packet);
    // A publisher's Set Chunk Size: applied to what it sends next, and relayed to its players.
    void OnChunkSize(PPacket& packet);
    // Stops whatever the stream does ("deleteStream", connection cleanup).
    void Close(bool final);
    // "deleteStream": Close, and a publishing client hears that its name is unpublished.
    void Delete();
    void AbortChunk(uint32_t channel) { m_assembler.Abort(channel); }
    // The connection's periodic tick: a live publisher wakes the players it has not woken yet.
    void OnTick();

    void WritePacket(const PHeader& header, NW::NWBuffer& payload, const SharedPacket* shared = nullptr);
    void WriteMessage(MBase& message);

    // FLVPlayerHandler, live side.
    void OnPlayStart(bool live) override;
    void OnStop() override;
    void SendPacket(const PPacket& packet, uint32_t source, uint32_t position, uint32_t kind) override;
    void SendShared(const SharedPacket& packet, uint32_t position, uint32_t kind) override;
    void PostDelivery(uint32_t position, uint32_t kind) override;
    void DeliverFrom(uint32_t position, uint32_t kind) override;
    void PostStop() override;

    // FLVPlayerHandler, file side.
    void OnSeek() override;
    void OnPause() override;
    void OnUnpause() override {}
    void OnPlayComplete() override;
    void OnPlayerStopped() override;
    void OnPlayerClosed() override {}
    void ScheduleCallback(Callback callback, void* argument) override;
    void OnIndexReady() override;
    // The index of the file to play has finished: playback starts, or the client hears it failed.
    void StartIndexedPlay();

private:
    static constexpr int32_t kReopening = 4;

    void Play(MCommand& command);
    int PlayCurrentItem();
    int SubscribeLive(const std::string& name, bool wait);
    // Plays the current item's recording (mapped name); 38 when it resolves to no file.
    int StartFilePlayback(const std::string& name);
    int PlayCurrentFile();
    void OnFilePlayStart();
    void SendFilePacket(const PPacket& packet);
    void SendLive(const PPacket& packet, const SharedPacket* shared, uint32_t position, uint32_t kind);
    void OnPublish(MCommand& command);
    int Publish(MCommand& command, std::string& name);
    int StartLivePublish(const std::string& name);
    int OpenRecordFile(const std::string& name, bool append);
    void CloseStream();
    void StopActivity(bool closePlayer = false);
    // After the client ended its publishing of the name: "NetStream.Unpublish.Success" on this
    // stream (nothing for an empty name).
    void SendUnpublished(const std::string& name);
    void Seek(MCommand& command);
    void Pause(MCommand& command);
    void SendStatus(uint32_t statusType, const char* description);
    void SendUserControl(uint16_t event);
    void SetTicked(bool ticked);
    bool IsLivePublishing() const
    {
        return m_publisher && (m_mode == kLivePublisher || m_mode == kPublishRecord || m_mode == kPublishAppend);
    }
    void OnRecordFailed(int code);
    static void _OnRecordFailed(void* stream, int code);
    static void _OnPacketSent(Notifier& notifier);
    static void _OnScheduled(Notifier& notifier);

    StreamConnection* m_connection = nullptr;
    uint32_t m_streamId = 0;
    std::unique_ptr<PlayList> m_playList;
    std::unique_ptr<FLVRecorder> m_recorder;
    std::unique_ptr<Publisher> m_publisher;
    std::shared_ptr<Subscriber> m_subscriber;
    std::unique_ptr<FLVUtils::FLVPlayer> m_player;
    int32_t m_reopen = 0;
    Callback m_scheduled = nullptr;
    void* m_scheduledArgument = nullptr;
    int32_t m_mode = kIdle;
    // The name the client published under, until its publishing ends.
    std::string m_publishedName;
    ChunkAssembler m_assembler;
    bool m_firstAudioSent = false;
    bool m_firstVideoSent = false;
    bool m_ticked = false;
};

} // namespace RTMP
