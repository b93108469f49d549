#pragma once
// The media-folder list of the core server's file: up to 20 paths as the file holds them (the
// first empty one ends the list), shown in the basic page's combo box.
#include <array>
#include <cstdint>
#include <string>

struct FolderListEntry {
    static constexpr size_t kMaxFolders = 20;
    static constexpr const char* kKey = "RtmpMediaFileFolder";

    std::array<std::string, kMaxFolders> values;
    std::string key = kKey;
    int32_t valueControl = 6110;
    int32_t page = 6100;

    // The number of values before the first empty one.
    size_t Count() const
    {
        size_t count = 0;
        while (count < kMaxFolders && !values[count].empty()) ++count;
        return count;
    }
};
