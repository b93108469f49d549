/*
 * Encodes AMF commands into type-20 messages for a raw loopback connection and decodes the ones
 * that come back. A test opens the connection, sends connect, creates streams and then publishes
 * or plays on them. Replies are taken in order of arrival and not matched by transaction id, so a
 * command left unread is what the next reading call gets. Both directions use the same AMF
 * context.
 */
#pragma once
// The raw loopback client with AMF commands: connect, createStream, publish and play, and the
// command messages the server sends back.
#include <string>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "MCommand.h"
#include "PPacket.h"
#include "RawRtmpClient.h"

namespace RTMPTest {

class CommandClient : public RawRtmp::Client {
public:
    bool Open(uint16_t port) { return Connect(port) && Handshake() && SetChunkSize(65535); }
    bool Send(RTMP::MCommand& command, uint32_t streamId = 0, uint32_t channel = 3)
    {
        RTMP::PPacket packet;
        if (!RTMP::EncodeMessage(&m_amf, packet, command)) return false;
        std::vector<uint8_t> bytes(packet.m_payload.GetReadable());
        packet.m_payload.Peek(bytes.data(), uint32_t(bytes.size()));
        return SendMessage(channel, 20, streamId, bytes);
    }
    // The next command message (others are skipped) and the stream it came on; false on close or
    // time-out.
    bool ReadCommand(RTMP::MCommand& command, int timeoutMs = 5000, uint32_t* streamId = nullptr)
    {
        RawRtmp::Message message;
        if (!WaitFor(20, message, timeoutMs)) return false;
        if (streamId != nullptr) *streamId = message.streamId;
        RTMP::PPacket packet;
        // The decoder gets a packet built by hand, with just the type and payload filled in.
        packet.m_header.type = 20;
        packet.m_payload.Write(message.payload.data(), uint32_t(message.payload.size()));
        return RTMP::DecodeMessage(&m_amf, command, packet);
    }
    bool ConnectTo(const char* app, double objectEncoding = 0)
    {
        RTMP::MCommand connect;
        connect.SetName("connect");
        connect.SetTransactionId(1);
        connect.SetCommandString("app", app);
        connect.SetCommandNumber("objectEncoding", objectEncoding);
        return Send(connect);
    }
    // Connect and read up to the reply; its code.
    std::string Code(RTMP::MCommand& reply)
    {
        const AMFUtils::AMFVar* info = reply.ValueAt(3);
        const AMFUtils::AMFTable* table = dynamic_cast<const AMFUtils::AMFTable*>(info);
        const AMFUtils::AMFVar* code = table != nullptr ? table->Find("code") : nullptr;
        return code != nullptr && code->TypeId() == AMFUtils::kAMFString ? static_cast<const AMFUtils::AMFString*>(code)->Text() : "";
    }
    std::string ConnectCode(const char* app, int timeoutMs = 5000)
    {
        RTMP::MCommand reply;
        if (!ConnectTo(app) || !ReadCommand(reply, timeoutMs)) return "(none)";
        return Code(reply);
    }
    // Sends without reading an answer. Commands on stream 0 go out on chunk channel 3, those on a
    // created stream on channel 8.
    RTMP::MCommand Call(const char* name, double transaction, AMFUtils::AMFVar* argument = nullptr, uint32_t streamId = 0)
    {
        RTMP::MCommand command;
        command.SetName(name);
        command.SetTransactionId(transaction);
        if (argument != nullptr) command.AppendValue(argument);
        Send(command, streamId, streamId == 0 ? 3 : 8);
        return command;
    }
    // Returns 0 when no reply comes or its fourth value is not a number, so 0 stands for failure.
    uint32_t CreateStream()
    {
        Call("createStream", 2);
        RTMP::MCommand reply;
        if (!ReadCommand(reply)) return 0;
        const AMFUtils::AMFVar* id = reply.ValueAt(3);
        return id != nullptr && id->TypeId() == AMFUtils::kAMFNumber ? uint32_t(static_cast<const AMFUtils::AMFNumber*>(id)->Value()) : 0;
    }
    // Connects to "live" and creates streams 1 to the id; false when a step fails.
    bool OpenLive(uint16_t port, uint32_t streamId = 1)
    {
        if (!Open(port) || ConnectCode("live") != "NetConnection.Connect.Success") return false;
        // Each new id must follow the one before: with streamId 3 the server has to answer 1, 2
        // and 3 in turn.
        for (uint32_t id = 1; id <= streamId; ++id)
            if (CreateStream() != id) return false;
        return true;
    }
    // The answer stays unread, so a Publish right after this would take the first command sent
    // back for play as its own reply.
    void Play(uint32_t streamId, const char* name) { Call("play", 0, new AMFUtils::AMFString(name), streamId); }
    // "publish" on a stream; the onStatus code that comes back.
    std::string Publish(uint32_t streamId, const char* name, const char* type)
    {
        RTMP::MCommand command;
        command.SetName("publish");
        command.SetTransactionId(0);
        command.AppendString(name);
        // A null type leaves the argument out of the command altogether.
        if (type != nullptr) command.AppendString(type);
        Send(command, streamId, 8);
        RTMP::MCommand reply;
        return ReadCommand(reply) ? Code(reply) : "(none)";
    }

private:
    AMFUtils::AMFContext m_amf;
};

} // namespace RTMPTest
