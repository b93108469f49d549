#pragma once
// Extension to MIME type, read from "MimeTypes.conf": on each line a type and then the
// extensions (lower case, without the dot) that have it.
#include <map>
#include <string>

namespace HTTP {

class MimeTable {
public:
    static constexpr const char* kDefaultType = "application/octet-stream";
    static constexpr const char* kFileName = "MimeTypes.conf";

    // False when the file cannot be read (the table stays empty).
    bool Load(const std::string& path);
    void Parse(const std::string& text);
    // The type of the text after the path's last ".", lower-cased; the default type otherwise.
    std::string TypeOf(const char* path) const;

private:
    std::map<std::string, std::string> m_types;
};

// The process's table, loaded on the first call from "Config/MimeTypes.conf" below the program
// folder; a missing file is not tried again.
std::string MimeTypeOf(const char* path);

} // namespace HTTP
