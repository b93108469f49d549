#pragma once
// Processes for the master's tests: started with their arguments (as another user when asked),
// waited for, and read through /proc.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace MasterTest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct ProcessInfo {
    pid_t pid = 0;
    std::string name; // the program's file name
    std::vector<std::string> words;
    uid_t uid = 0;
};

// "" when the file cannot be read: a process's /proc files fail to read once it has ended,
// which a scan of /proc meets whenever a process ends during it.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return "";
    }
}

// A process that still runs (a zombie has ended).
inline bool Running(pid_t pid)
{
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

inline bool Info(pid_t pid, ProcessInfo& info)
{
    std::string folder = "/proc/" + std::to_string(pid);
    std::error_code error;
    std::string exe = fs::read_symlink(folder + "/exe", error).string();
    if (error || !Running(pid)) return false;
    info.pid = pid;
    info.name = fs::path(exe).filename().string();
    info.words.clear();
    std::string all = ReadFile(folder + "/cmdline");
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        info.words.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    std::istringstream status(ReadFile(folder + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) info.uid = static_cast<uid_t>(std::stoul(line.substr(4)));
    return true;
}

// The running children of a process.
inline std::vector<ProcessInfo> Children(pid_t parent)
{
    std::vector<ProcessInfo> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = ReadFile(entry.path().string() + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        ProcessInfo info;
        if (ppid == parent && Info(std::stoi(name), info)) found.push_back(info);
    }
    return found;
}

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Starts a program with its arguments in a folder; the environment is the test's.
// With an output file, the program's standard output and error go there (its console).
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder = "/", uid_t uid = static_cast<uid_t>(-1), const std::string& output = "")
{
    gid_t gid = 0;
    if (uid != static_cast<uid_t>(-1)) {
        passwd* entry = getpwuid(uid);
        gid = entry != nullptr ? entry->pw_gid : static_cast<gid_t>(uid);
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (uid != static_cast<uid_t>(-1) && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(126);
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!output.empty()) {
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status once the child ended within the time, else -1.
inline int WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    int status = 0;
    bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace MasterTest
