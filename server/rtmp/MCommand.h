#pragma once
// Command message (type 20, or 17 when its values are AMF3-marked): a list of AMF values whose
// first four are, by convention, the name, the transaction id, the command object and the first
// argument.
#include <string>
#include <vector>

#include "MBase.h"

namespace AMFUtils {
class AMFVar;
class AMFTable;
}

namespace RTMP {

enum CommandCode : int {
    kCmdConnect = 1, kCmdCall = 2, kCmdCreateStream = 3, kCmdClose = 4, kCmdPlay = 5, kCmdPlay2 = 6,
    kCmdDeleteStream = 7, kCmdCloseStream = 8, kCmdReleaseStream = 9, kCmdReceiveAudio = 10,
    kCmdReceiveVideo = 11, kCmdFCPublish = 12, kCmdPublish = 13, kCmdFCUnpublish = 14, kCmdSeek = 15,
    kCmdPause = 16, kCmdPauseRaw = 17, kCmdDisconnect = 18, kCmdOnStatus = 19, kCmdResult = 20, kCmdError = 21,
    kCmdWarning = 22, kCmdAdminSvr = 23,
};

// Exact, case-sensitive; any other name is a call (2).
int CommandCodeOf(const char* name);

class MCommand : public MBase {
public:
    explicit MCommand(bool amf3 = false);
    MCommand(uint32_t channel, uint32_t timestamp, uint32_t streamId);
    MCommand(const MCommand& other);
    MCommand& operator=(const MCommand&) = delete;
    ~MCommand() override;

    bool Decode(PPacket& packet) override;
    bool Encode(PPacket& packet) override;
    void Dump() override;

    const char* Name() const;
    double TransactionId() const;
    AMFUtils::AMFVar* CommandObject() const { return ValueAt(2); }
    AMFUtils::AMFVar* Argument() const { return ValueAt(3); }
    AMFUtils::AMFVar* ValueAt(uint32_t index) const;
    uint32_t ValueCount() const { return static_cast<uint32_t>(m_values.size()); }
    AMFUtils::AMFVar* FindCommandProperty(const char* name) const { return FindProperty(2, name); }
    AMFUtils::AMFVar* FindArgumentProperty(const char* name) const { return FindProperty(3, name); }

    void SetName(const char* name);
    void SetTransactionId(double id);
    void SetCommandBool(const char* name, bool value);
    void SetCommandNumber(const char* name, double value);
    void SetCommandString(const char* name, const char* value);
    void SetArgumentNumber(const char* name, double value);
    void SetArgumentString(const char* name, const char* value);
    // Takes the value.
    void SetArgumentValue(const char* name, AMFUtils::AMFVar* value);
    void SetArgumentToNumber(double value);
    void SetArgumentUndefined();
    void AppendNumber(double value);
    void AppendString(const char* value);
    // Takes the value.
    void AppendValue(AMFUtils::AMFVar* value);
    void CopyFrom(const MCommand& other);
    virtual MCommand* Clone() const;
    void ClearValues();

    // The value at index, of that kind: missing values before it become nulls and a value of another
    // kind is replaced by an empty one.
    AMFUtils::AMFVar* ValueOfKind(uint32_t index, uint32_t kind);

    int m_code = kCmdCall;
    bool m_amf3;
    // The module client that sent the call, or that a module's reply is for.
    uint32_t m_handlerId = 0;

protected:
    void InitValues();
    AMFUtils::AMFVar* FindProperty(uint32_t index, const char* name) const;
    AMFUtils::AMFTable& ObjectAt(uint32_t index);

    std::vector<AMFUtils::AMFVar*> m_values;
    bool m_valuesInitialised = false;
};

} // namespace RTMP
