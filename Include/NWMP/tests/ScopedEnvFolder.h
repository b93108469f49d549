#pragma once
// Points an environment variable at a fresh temporary folder for the object's lifetime, then
// restores the variable and removes the folder.
#include "TempFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace NW::test {

class ScopedEnvFolder {
public:
    explicit ScopedEnvFolder(const char* variable) : m_variable(variable)
    {
        if (!m_folder.IsValid()) throw std::runtime_error("mkdtemp failed");
        const char* old = std::getenv(variable);
        m_hadOld = old != nullptr;
        if (m_hadOld) m_old = old;
        setenv(variable, m_folder.Path().c_str(), 1);
    }
    ~ScopedEnvFolder()
    {
        if (m_hadOld) setenv(m_variable.c_str(), m_old.c_str(), 1);
        else unsetenv(m_variable.c_str());
    }
    ScopedEnvFolder(const ScopedEnvFolder&) = delete;
    ScopedEnvFolder& operator=(const ScopedEnvFolder&) = delete;

    const std::string& Folder() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
    std::string m_variable;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace NW::test
