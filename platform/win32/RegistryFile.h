#pragma once
// The settings store's files: one file per hive and key path below
// "$XDG_CONFIG_HOME/Quenmark/Lumivex 3.1/registry" (default ~/.config), "<hive folder>/<key path,
// ASCII lower-cased, one folder per level>.key", holding one value a line as .reg files write
// them:
//   @="default value"   "Name"="text"   "Name"=expand:"%HOME%/x"   "Name"=dword:0000fde9
// with \\ and \" escaped inside quotes. Names compare without regard to ASCII case. Other lines
// (";" comments, "[" headers, blank) are kept as they are when a value is written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace registry_file {

enum class Kind { Text, ExpandText, Dword };

struct Value {
  Kind kind;
  std::string text;     // Text and ExpandText, UTF-8
  std::uint32_t dword;  // Dword
};

// One line of a key file: a value line (with its name, "" for the default value) or another.
struct Line {
  std::string raw;
  std::optional<std::string> name;
  Value value;
};

struct KeyText {
  std::vector<Line> lines;
  bool damaged = false;  // a line that is neither a value nor a comment; lines after it are not read
};

// The hive folders by index: HKCR, HKCU, HKLM, HKU, HKPD, HKCC, HKDD.
constexpr int kHiveCount = 7;
std::string Root();
// The key's file; each path component is lower-cased and "/", "%", NUL and an all-dots name
// are written as %XX, so that no key leaves its hive's folder. Empty components are skipped.
std::string KeyFile(int hive, const std::string& path);

KeyText Parse(const std::string& text);
// The value of that name (the last line of it wins), if any.
const Value* Find(const KeyText& key, const std::string& name);
// Sets the value in place of its first line (dropping any later line of the same name), or
// appends it.
void Set(KeyText& key, const std::string& name, const Value& value);
std::string Format(const KeyText& key);

}  // namespace registry_file
