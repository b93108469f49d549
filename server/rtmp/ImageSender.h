#pragma once
// The image module: a client calls "getImage" with one file name or an AMF3 array of names and
// the name of the reply command; every file of the "images/" folder below the program folder is
// answered in request order, one reply in flight per client, with its bytes as an AMF3 byte array.
// AdminSvr is the same module under the administration name.
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "CmdExecutor.h"

namespace RTMP {

// One requested file of a client's queue.
struct FileItem {
    std::string name;
    uint32_t channel = 0;
    uint32_t streamId = 0;
    double transactionId = 0;
    std::string replyName;
};

class ImageSender : public IModule {
public:
    // Larger files cannot travel in one message within the connection's send-queue bound.
    static constexpr uint32_t kMaxImageBytes = 15 * 1024 * 1024;

    explicit ImageSender(const char* name = "ImageSender") : m_name(name) {}

    int Start(IModResponder* responder) override
    {
        m_responder = responder;
        return 0;
    }
    int OnStarted() override { return 0; }
    void OnCall(MCommand& message) override;
    void OnSent(uint32_t handlerId, uint32_t value) override;
    const char* GetName() override { return m_name; }
    void OnClientLeft(uint32_t handlerId) override { m_queues.erase(handlerId); }

    // The file of a requested name, or empty for a name that is no plain file name.
    static std::string ImagePath(const std::string& folder, const std::string& name);

private:
    void AnswerNext(uint32_t handlerId);
    void Reply(uint32_t handlerId, const FileItem& item);

    const char* m_name;
    IModResponder* m_responder = nullptr;
    std::map<uint32_t, std::deque<FileItem>> m_queues;
};

class AdminSvr : public ImageSender {
public:
    AdminSvr() : ImageSender("AdminSvr") {}
};

} // namespace RTMP
