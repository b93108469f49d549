#pragma once
// Turns each waiting source row of the task table into an FLV file beside the source and, with
// the iOS option, an HLS playlist with segments in a folder named after it; every step is one run
// of a tool of "tools/bin" on intermediate files in the temp folder.
#include <cstdint>
#include <string>
#include <vector>

#include "AVInfo.h"
#include "AVPeriodicTask.h"
#include "AVTask.h"

class AVTaskMgr;

class AVConv : public AVPeriodicTask {
public:
    enum Event : uint32_t { kEvStart = 0, kEvNewSource = 1, kEvNone = 2 };

    struct Settings {
        bool enableAutoConv = false;
        bool enableIOS = false;
        bool enableFixedWH = false;
        int32_t fixedWidth = 0;
        int32_t fixedHeight = 0;
        std::string host;        // of the segment URLs
        uint16_t port = 80;      // of the segment URLs
        uint32_t segmentDuration = 10;
    };

    AVConv();
    ~AVConv() override { StopPasses(); }

    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, const std::string& toolsFolder,
             const std::string& tempFolder, const Settings& settings, uint32_t intervalSeconds);
    // The process's task table unless another is given.
    void SetTaskMgr(AVTaskMgr* tasks) { m_tasks = tasks; }

    // Converts every waiting source row.
    void ConvertPending();
    // 100-ns units since 1582-10-15 00:00 UTC.
    static int64_t TimeStamp();

protected:
    bool IsPassEvent(uint32_t type) const override { return type == kEvStart || type == kEvNewSource; }
    void RunPass() override;
    const char* PassName() const override { return "AVConv::_EventProc"; }

private:
    // One conversion of a source: true when every step succeeded, else the failure's reason is
    // the source's.
    bool _Convert(AVTask& source, bool flvSource);
    bool Chain(const AVTask& source, bool audio, bool video, bool flvSource);
    bool EncodeAudio(const AVTask& source);
    bool EncodeVideo(const AVTask& source);
    bool MuxTs(const AVTask& source, bool audio, bool video);
    bool Segment(const AVTask& source);
    bool MuxFlv(const AVTask& source, bool audio, bool video);
    void MakeTempBase();
    std::string MakeOutputBase(const AVTask& source);
    void AddTempFile(const AVTask& source, const char* extension);
    void AddOutputFile(const AVTask& source, const std::string& name);
    // One tool run in the source's folder; a failure is logged, and kept as the reason, with the
    // tool's last error line.
    bool Run(const AVTask& source, const std::string& tool, const std::vector<std::string>& arguments);
    bool Fail(const char* reason);

    std::string m_tools;
    std::string m_tempFolder;
    Settings m_settings;
    AVInfo m_info;
    AVTaskMgr* m_tasks;
    std::string m_tempBase;
    int64_t m_stamp = 0;
    std::string m_failReason;
};
