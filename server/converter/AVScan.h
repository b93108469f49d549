#pragma once
// Walks the media folders at a fixed interval, probes every file on the extension list that the
// task table does not know yet (or holds as failed with another size or time), records it as a
// source row, waiting when it has audio or video, else failed with the reason, and wakes the
// converter. Its passes run one at a time on its own task.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "AVInfo.h"
#include "AVPeriodicTask.h"
#include "ExtensionList.h"

class AVTaskMgr;

class AVScan : public AVPeriodicTask {
public:
    enum Event : uint32_t { kEvScan = 0, kEvNone = 1 };
    // The converter's event that starts a conversion pass.
    static constexpr uint32_t kEvConvert = 1;
    // Media folder number index, or null (or an empty text) past the last.
    using FolderSource = const char* (*)(uint32_t index);

    AVScan();
    ~AVScan() override { StopPasses(); }

    // 0, or 1 (or the timer's code) when the timer cannot be made.
    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, NW::NWEventFactory* converter,
             const std::string& toolsFolder, const std::string& extensions, uint32_t intervalSeconds);
    void SetFolderSource(FolderSource source) { m_folders = source; }
    // The process's task table unless another is given.
    void SetTaskMgr(AVTaskMgr* tasks) { m_tasks = tasks; }

    // One pass over every media folder.
    void ScanFolders();
    // Bit 0 audio, bit 1 video; 0 when the probe fails or finds neither, with the reason.
    int32_t GetMediaType(const std::string& path, std::string& reason);

protected:
    bool IsPassEvent(uint32_t type) const override { return type == kEvScan; }
    void RunPass() override { ScanFolders(); }
    const char* PassName() const override { return "AVScan::_EventProc"; }

private:
    void ScanFolder(const std::string& folder, const std::string& relative, bool recursive);
    void AddFile(const std::string& folder, const std::string& relative, const std::string& name);

    NW::NWEventFactory* m_converter = nullptr;
    ExtensionList m_extensions;
    std::string m_probeTool;
    AVInfo m_info;
    FolderSource m_folders = nullptr;
    AVTaskMgr* m_tasks;
    // Folders of the current pass by device and inode: a link loop is walked once.
    std::set<std::pair<uint64_t, uint64_t>> m_visited;
};
