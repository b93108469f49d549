/*
 * Builds command replies wholly in the constructors, which fill the inherited MCommand with a
 * name, a transaction id and status texts. The connect reply takes its texts from a local table,
 * and the stream status takes its code from StatusCodeTable. A reply type outside the known ranges
 * is not reported: the object is still made, but no name is set on it here.
 */
#include "MReply.h"

#include "AMFTable.h"
#include "StatusCodeTable.h"

using namespace AMFUtils;

namespace RTMP {

namespace {

struct ConnectReply {
    const char* name;
    const char* level;
    const char* code;
    const char* description;
};

// Rows follow the order of MRConnect::ReplyType, which starts at 1. kRejected = 4 reads row 3, so
// a new type needs its row at the same place.
const ConnectReply kConnectReplies[] = {
    {"_result", "status", "NetConnection.Connect.Success", "Connection succeeded."},
    {"_result", "status", "NetConnection.Connect.Closed", "Successfully Closed."},
    {"_error", "error", "NetConnection.Connect.Failed", "Failed to connect application."},
    {"_error", "error", "NetConnection.Connect.Rejected", "You have no authority to access application."},
    {"_error", "error", "NetConnection.Connect.AppShutdown", "Application is shutting down."},
    {"_error", "error", "NetConnection.Connect.InvalidApp", "Try to connect invalid application."},
};

constexpr uint32_t kFirstErrorType = 59;
constexpr uint32_t kLastErrorType = 69;
constexpr uint32_t kErrorTypeOffset = 29;

} // namespace

MRConnect::MRConnect(uint32_t replyType, uint32_t channel, double objectEncoding)
    : MCommand(channel, 0, 0), m_replyType(replyType)
{
    // The range check guards the table index. Types such as 0 or 7 skip to the fields set for
    // every reply below.
    if (replyType >= kSuccess && replyType <= kInvalidApp) {
        const ConnectReply& reply = kConnectReplies[replyType - 1];
        SetName(reply.name);
        // Counting from 0, value 3 is the information object, after the name, the transaction id
        // and the command object.
        AMFTable& info = ObjectAt(3);
        info.SetString("level", reply.level);
        info.SetString("code", reply.code);
        info.SetString("description", reply.description);
        if (replyType == kSuccess) {
            info.SetNumber("objectEncoding", objectEncoding);
            AMF0ECMAArray* data = new AMF0ECMAArray;
            data->SetString("version", "2.0.0.0");
            info.Set("data", data);
        }
    }
    // RTMP fixes the transaction id of "connect" at 1, so the answer needs no id from the caller.
    SetTransactionId(1);
    SetCommandString("qrzVer", "QRZ/2.0.0.0");
    SetCommandNumber("capabilities", 31);
    SetCommandNumber("mode", 1);
}

MRCall::MRCall(const char* name, uint32_t channel, double transactionId) : MCommand(channel, 0, 0)
{
    SetName(name);
    SetTransactionId(transactionId);
}

MRStream::MRStream(uint32_t statusType) : MCommand(0, 0, 0), m_replyType(statusType)
{
    const char* level = nullptr;
    const char* code = nullptr;
    if (statusType <= 19 && statusType != 16) {
        level = "status";
        code = StatusCodeTable::CodeAt(statusType);
    } else if (statusType >= kFirstErrorType && statusType <= kLastErrorType) {
        level = "error";
        // Moves the error types onto table entries: 59 - 29 = 30 up to 69 - 29 = 40.
        code = StatusCodeTable::CodeAt(statusType - kErrorTypeOffset);
    }
    // Still null for a type in neither range, and also if the table gives null. The name and
    // arguments then stay unset.
    if (code == nullptr)
        return;
    SetName("onStatus");
    SetArgumentString("level", level);
    SetArgumentString("code", code);
}

} // namespace RTMP
