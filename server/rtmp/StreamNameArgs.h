#pragma once
// A play or publish name with its query arguments ("name?key=value&flag"), and the mapping from
// a stream name to the name of its media file.
#include <cstdint>
#include <string>
#include <vector>

namespace RTMP {

class StreamNameArgs {
public:
    static constexpr uint32_t kCapacity = 1024;
    static constexpr uint32_t kMaxPairs = 20;

    StreamNameArgs() = default;
    StreamNameArgs(const StreamNameArgs& other) { Set(other.m_raw.c_str()); }
    StreamNameArgs& operator=(const StreamNameArgs& other)
    {
        if (this != &other) Set(other.m_raw.c_str());
        return *this;
    }

    void Set(const char* text);
    // Null when absent or without a value; exact 0 compares names without regard to case.
    const char* Lookup(const char* name, int exact) const;
    const char* Name() const { return m_work.c_str(); }
    uint32_t PairCount() const { return static_cast<uint32_t>(m_pairs.size()); }
    const char* PairName(uint32_t i) const { return m_pairs[i].name; }
    const char* PairValue(uint32_t i) const { return m_pairs[i].value; }

private:
    struct Pair {
        const char* name = nullptr;
        const char* value = nullptr;
    };

    std::string m_raw;
    // The text cut in place: the name, then each pair's name and value, each ending in a 0.
    // Sized to the text, so that the play items of many players cost only what they hold.
    std::string m_work;
    std::vector<Pair> m_pairs;
};

// The media file name of a stream name: "mp4:x" gives x, "mp3:x" gives x.mp3, a name without
// ".flv" gets it added (all lower-cased); a name with ".flv" stays as it is.
std::string MapStreamFileName(const char* name);

// A stream name that can name a stream or a file: not empty, not "." or "..".
bool IsStreamName(const std::string& name);

// A client-supplied application or file name that may stand as one entry of a folder: not
// empty, not "." or "..", without '/', '\\' or control characters. Anything else could leave
// the folder it is joined to.
bool IsSinglePathSegment(const std::string& name);

} // namespace RTMP
