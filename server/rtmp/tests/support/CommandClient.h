#pragma once
// The raw loopback client with AMF commands: connect, calls, stream creation and publishing,
// and the commands that come back.
#include <string>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "MCommand.h"
#include "PPacket.h"
#include "RawRtmpClient.h"

namespace RTMPTest {

using namespace RTMP;
using namespace AMFUtils;
using RawRtmp::Client;
using RawRtmp::Message;

class CommandClient : public Client {
public:
    bool Open(uint16_t port) { return Connect(port) && Handshake() && SetChunkSize(65535); }
    bool Send(MCommand& command, uint32_t streamId = 0, uint32_t channel = 3)
    {
        PPacket packet;
        if (!EncodeMessage(&m_amf, packet, command)) return false;
        std::vector<uint8_t> bytes(packet.m_payload.GetReadable());
        packet.m_payload.Peek(bytes.data(), uint32_t(bytes.size()));
        return SendMessage(channel, 20, streamId, bytes);
    }
    // The next command message (others are skipped); false on close or time-out.
    bool ReadCommand(MCommand& command, int timeoutMs = 5000)
    {
        Message message;
        if (!WaitFor(20, message, timeoutMs)) return false;
        PPacket packet;
        packet.m_header.type = 20;
        packet.m_payload.Write(message.payload.data(), uint32_t(message.payload.size()));
        return DecodeMessage(&m_amf, command, packet);
    }
    bool ConnectTo(const char* app, double objectEncoding = 0)
    {
        MCommand connect;
        connect.SetName("connect");
        connect.SetTransactionId(1);
        connect.SetCommandString("app", app);
        connect.SetCommandNumber("objectEncoding", objectEncoding);
        return Send(connect);
    }
    // Connect and read up to the reply; its code.
    std::string Code(MCommand& reply)
    {
        const AMFVar* info = reply.ValueAt(3);
        const AMFTable* table = dynamic_cast<const AMFTable*>(info);
        const AMFVar* code = table != nullptr ? table->Find("code") : nullptr;
        return code != nullptr && code->TypeId() == kAMFString ? static_cast<const AMFString*>(code)->Text() : "";
    }
    std::string ConnectCode(const char* app)
    {
        MCommand reply;
        if (!ConnectTo(app) || !ReadCommand(reply)) return "(none)";
        return Code(reply);
    }
    MCommand Call(const char* name, double transaction, AMFVar* argument = nullptr, uint32_t streamId = 0)
    {
        MCommand command;
        command.SetName(name);
        command.SetTransactionId(transaction);
        if (argument != nullptr) command.AppendValue(argument);
        Send(command, streamId, streamId == 0 ? 3 : 8);
        return command;
    }
    uint32_t CreateStream()
    {
        Call("createStream", 2);
        MCommand reply;
        if (!ReadCommand(reply)) return 0;
        const AMFVar* id = reply.ValueAt(3);
        return id != nullptr && id->TypeId() == kAMFNumber ? uint32_t(static_cast<const AMFNumber*>(id)->Value()) : 0;
    }
    // "publish" on a stream; the onStatus code that comes back.
    std::string Publish(uint32_t streamId, const char* name, const char* type)
    {
        MCommand command;
        command.SetName("publish");
        command.SetTransactionId(0);
        command.AppendString(name);
        if (type != nullptr) command.AppendString(type);
        Send(command, streamId, 8);
        MCommand reply;
        return ReadCommand(reply) ? Code(reply) : "(none)";
    }

private:
    AMFContext m_amf;
};

} // namespace RTMPTest
