/*
 * Starts a program through posix_spawnp and leaves a detached thread to collect its exit status.
 */
#include "DetachedProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

bool SpawnDetached(const std::vector<std::string>& words)
{
    if (words.empty()) return false;
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Without waitpid the ended child would stay a zombie; the thread spares the caller the wait.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
