#include "AVSpawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"

extern char** environ;

namespace {

// Closes the descriptors and the file actions however the run ends.
struct SpawnParts {
    int pipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    bool actionsMade = false;
    ~SpawnParts()
    {
        for (int fd : pipe)
            if (fd >= 0) close(fd);
        if (actionsMade) posix_spawn_file_actions_destroy(&actions);
    }
};

} // namespace

bool AVSpawn::StdoutSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                          const std::string& workingFolder)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    return Spawn(STDOUT_FILENO, "AVSpawn::StdoutSpawn", output, tool, arguments, workingFolder);
}

bool AVSpawn::StderrSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                          const std::string& workingFolder)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    return Spawn(STDERR_FILENO, "AVSpawn::StderrSpawn", output, tool, arguments, workingFolder);
}

bool AVSpawn::Spawn(int stream, const char* function, std::string& output, const std::string& tool,
                    const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    output.clear();
    if (!NW::nw_file_exists(tool.c_str())) {
        NW::nw_log_fatal(__FILE__, __LINE__, function, "File `%s' not found!", tool.c_str());
        return false;
    }
    SpawnParts parts;
    if (pipe2(parts.pipe, O_CLOEXEC) != 0) return false;
    if (posix_spawn_file_actions_init(&parts.actions) != 0) return false;
    parts.actionsMade = true;
    // Only the child's descriptor points at the pipe; the process's own stay as they are.
    if (posix_spawn_file_actions_adddup2(&parts.actions, parts.pipe[1], stream) != 0) return false;
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(&parts.actions, workingFolder.c_str()) != 0)
        return false;
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &parts.actions, nullptr, argv.data(), environ) != 0) return false;
    close(parts.pipe[1]);
    parts.pipe[1] = -1;
    char block[4096];
    for (;;) {
        ssize_t n = read(parts.pipe[0], block, sizeof block);
        if (n > 0) output.append(block, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
