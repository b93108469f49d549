/*
 * Walks the numbered entries of /proc and compares each program's path with the installation
 * folder. Suite programs are recognised by folder and name, Node.js processes by the script among
 * their arguments, since their program may lie anywhere. Both sides of a path comparison are
 * normalised first.
 */
#include "EndStrayProcesses.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace QRZMaster {

namespace {

namespace fs = std::filesystem;

// Gives an empty string when the link cannot be read.
std::string Link(const std::string& path)
{
    std::error_code error;
    std::string target = fs::read_symlink(path, error).string();
    // A program replaced while it runs.
    const std::string deleted = " (deleted)";
    // The kernel adds this mark to the link, so "qrzcore (deleted)" becomes "qrzcore" again and
    // still matches.
    if (target.size() > deleted.size() && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
    return target;
}

std::vector<std::string> Arguments(const std::string& procFolder)
{
    std::ifstream in(procFolder + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    // The arguments are separated by null bytes; an empty argument is kept as an empty word.
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        words.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool RunsScript(const std::string& procFolder, const std::string& script)
{
    std::string cwd = Link(procFolder + "/cwd");
    std::vector<std::string> words = Arguments(procFolder);
    // Word 0 is the program itself. A relative script is resolved against the process's own
    // working directory, not the master's.
    for (size_t i = 1; i < words.size(); ++i) {
        fs::path path = words[i];
        if (path.is_relative()) path = fs::path(cwd) / path;
        if (path.lexically_normal() == script) return true;
    }
    return false;
}

} // namespace

int EndStrayProcesses(const std::string& folder, bool includeSelf)
{
    const std::string own = fs::path(folder).lexically_normal().string();
    const std::string script = (fs::path(folder) / kNodeScript).lexically_normal().string();
    const pid_t self = getpid();
    int ended = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long number = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not entirely a positive number, such as "self". A pid of 0 or below
        // would make kill address whole groups of processes.
        if (end == entry->d_name || *end != '\0' || number <= 0) continue;
        pid_t pid = static_cast<pid_t>(number);
        if (pid == self && !includeSelf) continue;
        std::string procFolder = std::string("/proc/") + entry->d_name;
        // Processes of other users whose program cannot be read are never ours to end.
        std::string program = Link(procFolder + "/exe");
        if (program.empty()) continue;
        fs::path path(program);
        std::string name = Lower(path.filename().string());
        // Joining an empty name adds the trailing slash that the folder carries, so the two
        // strings can be equal.
        bool inFolder = (path.parent_path().lexically_normal() / "").string() == own;
        bool suite = inFolder && (name.starts_with("qrzcore") || name.starts_with("qrzconv") ||
                                  name.starts_with("qrzmaster"));
        bool node = !suite && name.starts_with("node") && RunsScript(procFolder, script);
        // Only signals that were delivered count; a process that has already gone, or may not be
        // signalled, does not.
        if ((suite || node) && kill(pid, SIGKILL) == 0) ++ended;
    }
    closedir(proc);
    return ended;
}

} // namespace QRZMaster
