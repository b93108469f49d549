/*
 * Starts a tool with posix_spawn, its wanted output streams tied to pipes, reads these to their
 * ends and then collects the exit status. Both public calls take a lock of their own kind and go
 * through Spawn, where a null text means that the stream is not captured. What was read stays in
 * the caller's strings even when the tool fails, so LastErrorLine can draw the reason from it.
 */
#include "AVSpawn.h"

#include <fcntl.h>
#include <poll.h>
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
    // -1 marks an end that is not open, so an early return at any step closes just what was made.
    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    posix_spawn_file_actions_t actions;
    bool actionsMade = false;
    ~SpawnParts()
    {
        for (auto& pipe : pipes)
            for (int fd : pipe)
                if (fd >= 0) close(fd);
        if (actionsMade) posix_spawn_file_actions_destroy(&actions);
    }
};

// Reads the pipes to their ends together: a tool that fills one while the other is read would
// wait for ever.
void ReadToEnd(int (&fds)[2], std::string* (&texts)[2])
{
    for (;;) {
        pollfd polls[2];
        nfds_t count = 0;
        // Only streams still open are polled, packed to the front, so a slot number does not tell
        // the stream; the descriptor is compared below to find it.
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) polls[count++] = pollfd{fds[i], POLLIN, 0};
        if (count == 0) return;
        if (poll(polls, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (nfds_t p = 0; p < count; ++p) {
            // A hang-up alone counts too: the read then returns 0 and marks the stream as ended.
            if (polls[p].revents == 0) continue;
            int i = polls[p].fd == fds[0] ? 0 : 1;
            char block[4096];
            ssize_t n = read(fds[i], block, sizeof block);
            if (n > 0) texts[i]->append(block, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) fds[i] = -1;
        }
    }
}

} // namespace

bool AVSpawn::StdoutSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, std::string* errors)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    return Spawn("AVSpawn::StdoutSpawn", &output, errors, tool, arguments, workingFolder);
}

bool AVSpawn::StderrSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                          const std::string& workingFolder)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    return Spawn("AVSpawn::StderrSpawn", nullptr, &output, tool, arguments, workingFolder);
}

std::string AVSpawn::LastErrorLine(const std::string& errors)
{
    // For "a\nb failed\r\n" the last character that counts is the "d" at 9 and the line break
    // before it is at 1, so 8 characters from 2 on give "b failed".
    size_t end = errors.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return {};
    size_t start = errors.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    return errors.substr(start, end - start + 1);
}

bool AVSpawn::Spawn(const char* function, std::string* output, std::string* errors, const std::string& tool,
                    const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    std::string* texts[2] = {output, errors};
    for (std::string* text : texts)
        if (text != nullptr) text->clear();
    if (!NW::nw_file_exists(tool.c_str())) {
        NW::nw_log_fatal(__FILE__, __LINE__, function, "File `%s' not found!", tool.c_str());
        return false;
    }
    SpawnParts parts;
    if (posix_spawn_file_actions_init(&parts.actions) != 0) return false;
    parts.actionsMade = true;
    // Only the child's descriptors point at the pipes; the process's own stay as they are.
    const int streams[2] = {STDOUT_FILENO, STDERR_FILENO};
    for (int i = 0; i < 2; ++i) {
        if (texts[i] == nullptr) continue;
        // Close-on-exec keeps these ends out of a tool started by the other kind of run meanwhile,
        // whose copy of a write end would hold off the end of the stream. The copies made by dup2
        // lose the flag and stay open in the child.
        if (pipe2(parts.pipes[i], O_CLOEXEC) != 0) return false;
        if (posix_spawn_file_actions_adddup2(&parts.actions, parts.pipes[i][1], streams[i]) != 0) return false;
    }
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(&parts.actions, workingFolder.c_str()) != 0)
        return false;
    // The tool's path is the first word, as programs expect. The list is complete before pointers
    // into it are taken, since growing it could move the strings.
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &parts.actions, nullptr, argv.data(), environ) != 0) return false;
    int reads[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        // The parent's write ends must be closed before reading, or the pipes would never report
        // their end.
        if (parts.pipes[i][1] >= 0) close(parts.pipes[i][1]);
        parts.pipes[i][1] = -1;
        reads[i] = parts.pipes[i][0];
    }
    ReadToEnd(reads, texts);
    int status = 0;
    // Waiting comes after reading: a tool blocked on a full pipe would not exit. A signal only
    // repeats the wait.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A tool ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
