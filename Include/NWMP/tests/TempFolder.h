#pragma once
// A folder of its own below $TMPDIR (or /tmp) for one test, removed with everything in it.

#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace NW::test {

class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nwmp-test-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            nftw(m_path.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
                 FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace NW::test
