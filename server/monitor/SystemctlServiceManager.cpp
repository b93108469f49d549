/*
 * Runs systemctl as a child process for each request and turns its output into units, states and
 * results. Run collects both output streams and the exit status; the public methods read the text
 * on status 0 and pass other results to Failure. ListUnits needs a further step, because only
 * names are taken from the listing: ReadUnitFiles fetches the unit files and UnitFile::Parse fills
 * in the rest.
 */
#include "SystemctlServiceManager.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "UnitFile.h"

extern char** environ;

namespace {

std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The host of a machine-list name ("\\SRV1" is "SRV1").
std::string Host(const std::string& machine) { return machine.substr(std::min(machine.find_first_not_of('\\'), machine.size())); }

} // namespace

SystemctlServiceManager::Output SystemctlServiceManager::Run(const std::string& machine,
                                                            const std::vector<std::string>& arguments) const
{
    std::vector<std::string> words{"systemctl"};
    if (!m_root.empty()) words.push_back("--root=" + m_root);
    if (!machine.empty()) words.insert(words.end(), {"-H", Host(machine)});
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not change from here until the
    // spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Output output;
    int out[2], err[2];
    // Close-on-exec keeps the child from holding the pipe ends themselves; the copies made by dup2
    // on 1 and 2 stay open. On a failed pipe the status is still the initial 127, which callers
    // treat as a failure.
    if (pipe2(out, O_CLOEXEC) != 0) return output;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return output;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the reads below would never see the end of the
    // output.
    close(out[1]);
    close(err[1]);
    if (spawned == 0) {
        // Both pipes at once, so that neither fills while the other is read.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* texts[2] = {&output.out, &output.err};
        for (int open = 2; open > 0;) {
            if (poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    texts[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    // poll skips negative descriptors, so a finished pipe no longer wakes the loop
                    // while the other is still read.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        // A child ended by a signal has no exit code; 128 makes it count as a failure.
        if (waitpid(pid, &status, 0) == pid) output.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    } else {
        output.err = "systemctl cannot be run";
    }
    close(out[0]);
    close(err[0]);
    return output;
}

ServiceManager::Result SystemctlServiceManager::Failure(const std::string& machine, const Output& output)
{
    Result result;
    result.ok = false;
    result.message = Trim(output.err.empty() ? output.out : output.err);
    const std::string& text = output.err;
    // The kind of failure is told from systemctl's error text. Refusal is tested first, and
    // unreachable needs a named machine, so a local failure is never blamed on the connection.
    result.accessDenied = Contains(text, "Access denied") || Contains(text, "authentication required") ||
                          Contains(text, "Authentication required");
    result.unreachable = !machine.empty() && !result.accessDenied &&
                         (Contains(text, "connect") || Contains(text, "resolve") || Contains(text, "Host is down") ||
                          Contains(text, "ssh"));
    return result;
}

ServiceManager::Result SystemctlServiceManager::ListUnits(const std::string& machine, std::vector<UnitInfo>& units)
{
    units.clear();
    Output listed = Run(machine, {"list-unit-files", "--type=service", "--no-legend", "--plain", "--full"});
    if (listed.status != 0) return Failure(machine, listed);
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        UnitInfo unit;
        if (words >> unit.name && unit.name.ends_with(".service")) units.push_back(unit);
    }
    ReadUnitFiles(machine, units);
    return {};
}

void SystemctlServiceManager::ReadUnitFiles(const std::string& machine, std::vector<UnitInfo>& units) const
{
    if (units.empty()) return;
    if (!m_root.empty()) {
        for (UnitInfo& unit : units) {
            // The folders go from local settings to packaged units; the first file that opens
            // wins, as /etc overrides /usr/lib in systemd.
            for (const char* folder : {"/etc/systemd/system/", "/run/systemd/system/", "/usr/lib/systemd/system/",
                                       "/lib/systemd/system/"}) {
                std::ifstream file(m_root + folder + unit.name);
                if (!file) continue;
                UnitFile::Parse(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
                                unit);
                break;
            }
        }
        return;
    }
    // One call covers all units, which for another machine also means one SSH connection instead
    // of one for each unit.
    std::vector<std::string> arguments{"cat"};
    for (const UnitInfo& unit : units) arguments.push_back(unit.name);
    // Each file comes after a line "# <path>"; drop-ins of a unit follow its file.
    std::map<std::string, std::string> texts;
    std::string* current = nullptr;
    // The exit status is not looked at: a unit without text here keeps its empty program and
    // ServiceControl passes over it.
    std::istringstream lines(Run(machine, arguments).out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# /", 0) == 0) {
            std::string name = line.substr(line.find_last_of('/') + 1);
            // A drop-in such as "/etc/systemd/system/QRZ.service.d/a.conf" ends in ".conf", so
            // current stays on QRZ.service and the lines are added to its text.
            if (name.ends_with(".service")) current = &texts[name];
            continue;
        }
        if (current != nullptr) *current += line + "\n";
    }
    for (UnitInfo& unit : units)
        if (auto found = texts.find(unit.name); found != texts.end()) UnitFile::Parse(found->second, unit);
}

ServiceManager::Result SystemctlServiceManager::QueryState(const std::string& machine, const std::string& unit,
                                                           State& state)
{
    Output shown = Run(machine, {"show", "-p", "ActiveState", "--value", unit});
    if (shown.status != 0) return Failure(machine, shown);
    std::string active = Trim(shown.out);
    // Other words, such as "inactive" and "failed", count as stopped, so a service that fails
    // while starting ends the wait.
    state = active == "active"         ? State::kRunning
            : active == "activating"   ? State::kStartPending
            : active == "deactivating" ? State::kStopPending
                                       : State::kStopped;
    return {};
}

ServiceManager::Result SystemctlServiceManager::Start(const std::string& machine, const std::string& unit)
{
    // Status 0 means the request was accepted; whether the unit comes up shows only in later
    // QueryState calls.
    Output started = Run(machine, {"--no-block", "start", unit});
    return started.status == 0 ? Result() : Failure(machine, started);
}

ServiceManager::Result SystemctlServiceManager::Stop(const std::string& machine, const std::string& unit)
{
    Output stopped = Run(machine, {"--no-block", "stop", unit});
    return stopped.status == 0 ? Result() : Failure(machine, stopped);
}
