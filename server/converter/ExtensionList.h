#pragma once
// The extensions of the files the converter takes: tokens of letters, digits, "-" and "_"; any
// other character only separates them ("mp4 flv" and ".mp4;.flv" give the same list).
#include <string>
#include <vector>

class ExtensionList {
public:
    void Parse(const std::string& text);
    // The text after the name's last full stop equals a token, ignoring case.
    bool Matches(const std::string& name) const;
    size_t GetCount() const { return m_extensions.size(); }

private:
    std::vector<std::string> m_extensions;
};
