#pragma once
// Helpers of the live-streaming tests: outside programs run for their output, test clips made
// with ffmpeg, FLV files read tag by tag, and work run on a task of the foundation. Test folders
// are the foundation tests' TempFolder.
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWTaskMgr.h"

namespace RTMPTest {

// Polls until the condition holds; false when it has not within the time.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(20));

// The "socket:[inode]" names of this machine's TCP sockets on the local port in the state, as
// /proc/net shows it ("0A" listening, "01" established).
std::set<std::string> TcpSockets(uint16_t localPort, const std::string& state);

// The command's standard output (run under /bin/sh, limited to 60 s).
std::string RunCapture(const std::string& command);

// An FLV clip made with ffmpeg's test sources: H.264 and/or AAC, the given seconds long.
bool MakeClip(const std::string& path, int seconds, bool video, bool audio);

// True when ffmpeg decodes every packet of the file without an error.
bool DecodesCleanly(const std::string& path);

struct FlvTag {
    uint32_t type = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> body;
};

// False when the file is no FLV file. The header flags byte comes back in flags.
bool ReadFlvTags(const std::string& path, std::vector<FlvTag>& tags, uint8_t* flags = nullptr);

// Runs functions on a task of its own task manager, one at a time, and waits for them.
class TaskRunner : public NW::NWEventFactory {
public:
    TaskRunner();
    ~TaskRunner() override;
    void Run(const std::function<void()>& work);

private:
    NW::NWTaskMgr* m_tasks = nullptr;
};

} // namespace RTMPTest
