/*
 * Answers getImage calls with files from the images folder. OnCall queues the requested names
 * under the client's handler id and sends one reply; each later OnSent notice with value 1
 * releases the next, so a long list does not go out all at once. Reply reads the file only when
 * its turn comes, and reports failure to the client if the name is refused or the file cannot be
 * read.
 */
#include "ImageSender.h"

#include <cstdio>
#include <memory>

#include "AMFSequence.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "MReply.h"
#include "NWMP/NWFileSystem.h"

using namespace AMFUtils;

namespace RTMP {

namespace {

std::string ImagesFolder()
{
    char folder[4096];
    // The module path is joined without a separator, so it has to end with one.
    return std::string(NW::nw_get_module_path(nullptr, false, folder, sizeof folder)) + "images/";
}

// The whole file, or false when it is missing, unreadable or too large for one reply.
bool ReadImage(const std::string& path, NW::NWBuffer& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
    if (!file) return false;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file.get())) > 0) {
        // Checked before the write, so the buffer never grows past the limit. A false return may
        // leave part of the file in it.
        if (bytes.GetLength() + n > ImageSender::kMaxImageBytes) return false;
        bytes.Write(block, static_cast<uint32_t>(n));
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    return ferror(file.get()) == 0;
}

} // namespace

std::string ImageSender::ImagePath(const std::string& folder, const std::string& name)
{
    // The explicit length 3 keeps the NUL in the set. A NUL inside a name would otherwise cut the
    // path short at c_str().
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return {};
    std::string lower = name;
    // Only ASCII letters change: "Logo.PNG" is looked up as "logo.png", so on a case-sensitive
    // file system the stored names must be lower case.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string path = folder + lower;
    // A link that leads out of the folder is refused as well.
    return NW::nw_real_path_within(path.c_str(), folder.c_str()) ? path : std::string();
}

void ImageSender::OnCall(MCommand& message)
{
    if (message.Name() == nullptr || std::string(message.Name()) != "getImage") return;
    uint32_t handlerId = message.m_handlerId;
    std::deque<FileItem>& queue = m_queues[handlerId];
    auto* reply = dynamic_cast<AMFString*>(message.ValueAt(4));
    AMFVar* names = message.ValueAt(3);
    if (reply != nullptr && names != nullptr) {
        // Copies what the reply needs, because queued items are answered after this message has
        // been handled.
        FileItem item{"", message.m_channel, message.m_streamId, message.TransactionId(), reply->Text()};
        if (auto* one = dynamic_cast<AMFString*>(names)) {
            item.name = one->Text();
            queue.push_back(item);
        } else if (auto* array = dynamic_cast<AMF3Array*>(names)) {
            // Elements that are not strings are skipped and get no reply.
            for (AMFVar* value : array->m_dense) {
                if (auto* text = dynamic_cast<AMFString*>(value)) {
                    item.name = text->Text();
                    queue.push_back(item);
                }
            }
        }
    }
    // Sends the oldest waiting item, which may come from an earlier call. With an empty queue, a
    // call for a, b and c sends a now and leaves b and c for two notices.
    AnswerNext(handlerId);
}

void ImageSender::OnSent(uint32_t handlerId, uint32_t value)
{
    // A late notice of a client that has left makes no queue again.
    if (value == 1 && m_queues.count(handlerId) != 0) AnswerNext(handlerId);
}

void ImageSender::AnswerNext(uint32_t handlerId)
{
    std::deque<FileItem>& queue = m_queues[handlerId];
    if (queue.empty()) return;
    // Taken off the queue before sending, so a notice arriving during Send cannot answer the same
    // item twice.
    FileItem item = std::move(queue.front());
    queue.pop_front();
    Reply(handlerId, item);
}

void ImageSender::Reply(uint32_t handlerId, const FileItem& item)
{
    MRCall reply(item.replyName.c_str(), item.channel, item.transactionId);
    reply.m_streamId = item.streamId;
    reply.m_handlerId = handlerId;
    reply.SetArgumentString("name", item.name.c_str());
    // On success the pointer is handed to the reply; otherwise it is deleted here.
    auto* image = new AMF3BArray;
    std::string path = ImagePath(ImagesFolder(), item.name);
    if (!path.empty() && ReadImage(path, image->m_bytes)) {
        reply.SetArgumentString("code", "NetConnection.Call.Success");
        reply.SetArgumentValue("ImageData", image);
    } else {
        delete image;
        reply.SetArgumentString("code", "NetConnection.Call.Failed");
        reply.SetArgumentString("description", "File not found!");
    }
    if (m_responder != nullptr) m_responder->Send(reply, IModResponder::kCaller);
}

} // namespace RTMP
