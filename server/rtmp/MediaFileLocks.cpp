/*
 * Counts, for the whole process, how many recorders and players hold each media file. The public
 * functions only pick which of the two counters to use, through pointers to members; Begin, End
 * and InUse do the work under one mutex. Each Begin that returns true needs one matching End.
 * After a refused Begin, End must not be called, as it would lower the count of another holder.
 */
#include "MediaFileLocks.h"

#include <climits>
#include <cstdlib>
#include <map>

#include "NWMP/NWMutex.h"

namespace FLVUtils {

namespace {

struct Uses {
    int recording = 0;
    int playing = 0;
};

NW::NWMutex& Lock()
{
    static NW::NWMutex lock;
    return lock;
}

std::map<std::string, Uses>& Table()
{
    static std::map<std::string, Uses> table;
    return table;
}

// The folder resolved, the file name kept: a recording's file may not exist yet.
std::string Key(const std::string& path)
{
    size_t slash = path.rfind('/');
    // "a.flv" gives the folder ".", and "/a.flv" gives "/" instead of an empty string, which
    // realpath would reject.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) return path;
    return std::string(resolved) + "/" + name;
}

bool Begin(const std::string& path, int Uses::*mine, int Uses::*other)
{
    NW::NWMutexLock hold(Lock());
    // The lookup may add an entry with zero counts, but a refusal needs a count above zero, so a
    // refused call adds none.
    Uses& uses = Table()[Key(path)];
    // One recorder per file too, or the tags of two interleave.
    if (uses.*other > 0 || (mine == &Uses::recording && uses.recording > 0)) return false;
    ++(uses.*mine);
    return true;
}

void End(const std::string& path, int Uses::*mine)
{
    NW::NWMutexLock hold(Lock());
    auto it = Table().find(Key(path));
    // Ending a use that is not in the table does nothing, and a count never drops below zero.
    if (it == Table().end()) return;
    if (it->second.*mine > 0) --(it->second.*mine);
    if (it->second.recording == 0 && it->second.playing == 0) Table().erase(it);
}

bool InUse(const std::string& path, int Uses::*use)
{
    NW::NWMutexLock hold(Lock());
    // Uses find rather than [], so that asking about a file adds no entry.
    auto it = Table().find(Key(path));
    return it != Table().end() && it->second.*use > 0;
}

} // namespace

bool MediaFileLocks::BeginRecording(const std::string& path) { return Begin(path, &Uses::recording, &Uses::playing); }

void MediaFileLocks::EndRecording(const std::string& path) { End(path, &Uses::recording); }

bool MediaFileLocks::BeginPlaying(const std::string& path) { return Begin(path, &Uses::playing, &Uses::recording); }

void MediaFileLocks::EndPlaying(const std::string& path) { End(path, &Uses::playing); }

bool MediaFileLocks::IsRecording(const std::string& path) { return InUse(path, &Uses::recording); }

bool MediaFileLocks::IsPlaying(const std::string& path) { return InUse(path, &Uses::playing); }

} // namespace FLVUtils
