/*
 * Starts a program in two steps over two pipes. Create forks a child that sets up its session and
 * streams and then blocks on the resume pipe; Resume sends the byte that frees it and learns from
 * the failure pipe whether the program could be run. Wait and Terminate work through the process
 * handle, and Close reaps the child, so Close comes last.
 */
#include "ServiceProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ChildAccount.h"

extern char** environ;

namespace QRZMaster {

namespace {

// In the child, between fork and exec, only async-signal-safe calls.
[[noreturn]] void ChildFail(int pipe)
{
    // Saved first, because write may change errno.
    int error = errno;
    ssize_t written = write(pipe, &error, sizeof error);
    (void)written;
    // Unlike exit, this runs no exit handlers and flushes no buffers that the fork copied from the
    // master.
    _exit(127);
}

void CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

ServiceProcess::~ServiceProcess()
{
    if (m_pid > 0) {
        // Close waits without a limit, so the child has to be killed first.
        Terminate();
        Close();
    }
    CloseFd(m_resume);
    CloseFd(m_failure);
}

// Quotes are dropped and may open inside a word, and "" gives an empty word. The line "/srv/my
// app/QRZCore" -i 42, with its path quoted, gives three words. There is no escape for a quote
// character.
std::vector<std::string> ServiceProcess::SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

int ServiceProcess::Create(const std::string& program, const std::string& commandLine, const std::string& folder,
                           const ChildAccount* account, const std::string& outputLog)
{
    if (m_pid > 0) return EBUSY;
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) words.push_back(program);
    // Built before the fork, as allocating memory is not allowed in the child. The pointers lead
    // into words, which must not change any more.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int resume[2], failure[2];
    if (pipe2(resume, O_CLOEXEC) != 0) return errno;
    if (pipe2(failure, O_CLOEXEC) != 0) {
        int error = errno;
        close(resume[0]);
        close(resume[1]);
        return error;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // With its own copy open, the child would never see the pipe's end if the master closed
        // its side without sending the byte.
        close(resume[1]);
        close(failure[0]);
        // Nothing of the master reaches the program; the log is opened before an account switch.
        syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        setsid();
        int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0) ChildFail(failure[1]);
        // If the master had descriptor 0 closed, open returns 0 itself, and that one must stay
        // open.
        if (null > 0) close(null);
        int output = open(outputLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY, 0644);
        if (output < 0) output = open("/dev/null", O_WRONLY);
        if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) ChildFail(failure[1]);
        if (output > 2) close(output);
        char go = 0;
        // An end of file means that the master gave the child up, so it leaves without running the
        // program.
        if (read(resume[0], &go, 1) != 1) _exit(127);
        if (account != nullptr) {
            // The user id goes last: once it is given up, the process may no longer change its
            // groups.
            if (setgroups(account->groups.size(), account->groups.data()) != 0 || setgid(account->gid) != 0 ||
                setuid(account->uid) != 0)
                ChildFail(failure[1]);
        }
        if (!folder.empty() && chdir(folder.c_str()) != 0) ChildFail(failure[1]);
        execve(program.c_str(), argv.data(), environ);
        ChildFail(failure[1]);
    }
    int error = pid < 0 ? errno : 0;
    close(resume[0]);
    // While the master held this end, the read in Resume could not reach the end of file that
    // reports success.
    close(failure[1]);
    if (pid < 0) {
        close(resume[1]);
        close(failure[0]);
        return error;
    }
    m_pid = pid;
    m_resume = resume[1];
    m_failure = failure[0];
    if (m_handle.Open(pid) != 0) {
        error = errno != 0 ? errno : ESRCH;
        // Closing the pipe makes the held child exit by itself, so the waitpid in Close returns
        // although no handle exists to kill it.
        CloseFd(m_resume);
        Close();
        return error;
    }
    return 0;
}

int ServiceProcess::Resume()
{
    if (m_resume < 0) return EINVAL;
    char go = 1;
    bool sent = write(m_resume, &go, 1) == 1;
    CloseFd(m_resume);
    int error = 0;
    // Blocks until the exec closes the child's end, which gives 0 bytes and means success, or
    // until an errno arrives.
    ssize_t got = read(m_failure, &error, sizeof error);
    CloseFd(m_failure);
    if (!sent) return EPIPE;
    return got == static_cast<ssize_t>(sizeof error) ? (error != 0 ? error : EINVAL) : 0;
}

bool ServiceProcess::Wait(uint32_t milliseconds)
{
    // Everything but a timeout counts as ended, a failed wait included.
    return m_handle.Wait(milliseconds, nullptr) != NW::NWProcessHandle::kTimeout;
}

void ServiceProcess::Terminate() { m_handle.Terminate(); }

int ServiceProcess::Close()
{
    if (m_pid <= 0) return -1;
    int status = 0;
    pid_t reaped;
    do reaped = waitpid(m_pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    m_pid = -1;
    m_handle.Close();
    CloseFd(m_resume);
    CloseFd(m_failure);
    if (reaped < 0) return -1;
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace QRZMaster
