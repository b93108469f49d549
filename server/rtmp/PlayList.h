#pragma once
// The play list of a net stream: the names asked for, each with its start and duration.
#include <cstdint>
#include <memory>
#include <vector>

#include "StreamNameArgs.h"

namespace RTMP {

struct PlayItem {
    StreamNameArgs name;
    // Milliseconds; their meaning belongs to the net stream (-2 live or recorded, -1 live only).
    int32_t start = -2;
    int32_t duration = -1;
};

class PlayList {
public:
    void Add(const char* name, int32_t start, int32_t duration);
    // Null when the position lies beyond the list.
    PlayItem* Current() const;
    // The following item, or null (the position then stays).
    PlayItem* Next();
    // Frees every item; the position stays where it was.
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<PlayItem>> m_items;
    size_t m_position = 0;
};

} // namespace RTMP
