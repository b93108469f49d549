#pragma once
// An RTMP server on a free loopback port whose stream names resolve to files of one media
// folder, for playback tests.
#include <sys/stat.h>

#include <string>

#include "RTMPServer.h"
#include "RawRtmpClient.h"
#include "RecordRoot.h"
#include "StreamNameArgs.h"
#include "TempFolder.h"

namespace RTMPTest {

class MediaFolderServer {
public:
    // The media folder is also the recording root; its "Apps/live/streams" is searched second.
    bool Start()
    {
        if (!m_dir.IsValid()) return false;
        Folder() = m_dir.Path() + "/";
        RTMP::SetRecordRoot(Folder());
        if (m_server.Init(4, 1000, 0, false) != 0) return false;
        // No idle time-out: a player must end on the play's own end, not on the server's close.
        m_server.SetRtmpTimeout(0);
        m_server.SetMediaFolderResolver(Resolve);
        m_port = RawRtmp::FreePort();
        return m_server.Start(nullptr, m_port) == 0;
    }
    ~MediaFolderServer() { m_server.Stop(); }

    std::string File(const std::string& name) const { return Folder() + name; }
    std::string Url(const std::string& name, const char* app = "vod") const
    {
        return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/" + app + "/" + name;
    }
    uint16_t Port() const { return m_port; }

private:
    static std::string& Folder()
    {
        static std::string folder;
        return folder;
    }
    static int Resolve(const char* name, std::string& path)
    {
        if (!RTMP::IsSinglePathSegment(name)) return 0;
        struct stat info;
        for (const std::string& candidate : {Folder() + name, Folder() + "Apps/live/streams/" + name}) {
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                path = candidate;
                return 1;
            }
        }
        return 0;
    }

    NW::test::TempFolder m_dir;
    RTMP::RTMPServer m_server;
    uint16_t m_port = 0;
};

} // namespace RTMPTest
