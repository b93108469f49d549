#pragma once
// A scratch media file (and its index) per fuzz process for the inputs that the index reads from
// disk, in memory when the system offers a memory file system (thousands of inputs are written
// each run); both go when the process ends.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzScratch {
public:
    explicit FuzzScratch(const char* suffix)
    {
        const char* base = std::getenv("TMPDIR");
        std::string folder = access("/dev/shm", W_OK) == 0                  ? "/dev/shm"
                             : base != nullptr && *base != '\0' ? base : "/tmp";
        m_media = folder + "/lv-fuzz-" + std::to_string(getpid()) + suffix;
        m_index = m_media + ".idx";
    }
    ~FuzzScratch()
    {
        unlink(m_media.c_str());
        unlink(m_index.c_str());
    }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    static bool Write(const std::string& path, const uint8_t* data, size_t size)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    std::string m_media;
    std::string m_index;
};
