#pragma once
// Reply builders: the answer to "connect", the answer to other calls, and "onStatus" on a stream.
// Their values are the name, the transaction id, the command object and the information object.
#include "MCommand.h"

namespace RTMP {

class MRConnect : public MCommand {
public:
    enum ReplyType : uint32_t {
        kSuccess = 1, kClosed = 2, kFailed = 3, kRejected = 4, kAppShutdown = 5, kInvalidApp = 6,
    };
    MRConnect(uint32_t replyType, uint32_t channel, double objectEncoding);

    uint32_t m_replyType;
};

class MRCall : public MCommand {
public:
    MRCall(const char* name, uint32_t channel, double transactionId);
};

class MRStream : public MCommand {
public:
    // Types 0 to 15 and 17 to 19 report the status entry of that index; 59 to 69 the error entries
    // 30 to 40.
    explicit MRStream(uint32_t statusType);

    uint32_t m_replyType;
};

} // namespace RTMP
