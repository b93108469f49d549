/*
 * Lists the media folders depth first and passes each file with a listed extension to AddFile,
 * which looks it up in the task table by folder, relative path and name. New files and changed
 * failed sources are probed and written as source rows, and the converter is woken for those with
 * audio or video. Init comes before the first pass, and without a folder source a pass does
 * nothing.
 */
#include "AVScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"

#include "AVTaskMgr.h"

using namespace NW;

AVScan::AVScan() : m_tasks(&AVTaskMgr::Get()) {}

int AVScan::Init(NWTaskMgr* tasks, NWTimerMgr* timers, NWEventFactory* converter, const std::string& toolsFolder,
                 const std::string& extensions, uint32_t intervalSeconds)
{
    int result = StartTimer(tasks, timers, intervalSeconds);
    if (result != 0) return result;
    m_converter = converter;
    m_extensions.Parse(extensions);
    m_probeTool = toolsFolder + "avprobe";
    return 0;
}

void AVScan::ScanFolders()
{
    m_visited.clear();
    if (m_folders == nullptr) return;
    for (uint32_t i = 0;; ++i) {
        const char* text = m_folders(i);
        if (text == nullptr || text[0] == '\0') return;
        std::string folder(text);
        // The relative path brings its own leading slash, so "/media/" is cut to "/media" and
        // joined to "/media/" again. Both spellings thus lead to the same table rows; a lone "/"
        // is kept.
        if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        ScanFolder(folder, "/", true);
    }
}

void AVScan::ScanFolder(const std::string& folder, const std::string& relative, bool recursive)
{
    std::string path = folder + relative;
    struct stat info{};
    if (!nw_is_directory(path.c_str()) || stat(path.c_str(), &info) != 0) return;
    // The insert fails for a folder already met in this pass, which ends link loops and also keeps
    // overlapping media folders from being walked twice.
    if (!m_visited.insert({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)}).second) return;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return;
    // The names are collected and the directory closed before going deeper, so nested folders do
    // not each hold a descriptor open.
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.emplace_back(name, nw_is_directory((path + name).c_str()));
    }
    closedir(directory);
    // Depth first: a sub-folder is done before the next entry.
    for (const auto& [name, isFolder] : entries) {
        if (isFolder) {
            // A folder of the converter's segments has an output row of its name and "/".
            if (recursive && !m_tasks->IsExist(folder, relative, name + "/"))
                ScanFolder(folder, relative + name + "/", true);
        } else if (m_extensions.Matches(name)) {
            AddFile(folder, relative, name);
        }
    }
}

int32_t AVScan::GetMediaType(const std::string& path, std::string& reason)
{
    // Keeps the last slash: "/media/a/b.mp4" gives "/media/a/". With no slash, npos + 1 wraps to 0
    // and the folder is empty, which leaves the tool in the current folder.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    return m_info.Probe(m_probeTool, path, folder, "AVScan::_GetMediaType", reason);
}

void AVScan::AddFile(const std::string& folder, const std::string& relative, const std::string& name)
{
    std::string path = folder + relative + name;
    if (!nw_file_exists(path.c_str())) return;
    int64_t size = nw_file_size(path.c_str());
    int64_t modified = nw_file_mtime(path.c_str());
    AVTask task;
    bool known = m_tasks->IsExist(folder, relative, name, &task);
    // Output rows and sources in hand stay; a failed source is tried again once it changed.
    if (known && !(task.fileType == AVTask::kSource && task.fileStatus == AVTask::kFailed &&
                   (task.fileSize != size || task.lastModifyTime != modified)))
        return;
    // Probing starts an outside process, so it comes after the table check and files that stay as
    // they are cost none.
    int32_t mediaType = GetMediaType(path, task.failReason);
    task.baseDir = folder;
    task.relaDir = relative;
    task.baseName = name;
    task.fileSize = size;
    task.lastModifyTime = modified;
    task.fileType = AVTask::kSource;
    task.fileStatus = mediaType != 0 ? AVTask::kWaiting : AVTask::kFailed;
    task.mediaType = mediaType;
    if (known) m_tasks->UpdateTask(task);
    else m_tasks->AddTask(task);
    // Posted after the row is written, so that the pass it starts can find it. kEvConvert has to
    // stay equal to AVConv::kEvNewSource, both 1, as the converter knows the event only by number.
    if (mediaType != 0 && m_converter != nullptr) m_converter->PostEvent(kEvConvert << 16, nullptr, 0, 0, nullptr);
}
