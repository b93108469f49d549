/*
 * Maps registry keys to file paths and key files to lines and back. Parse splits a file's text
 * into lines, keeping each line's raw text beside the name and value read from it; Find and Set
 * work on that list, and Format joins the raw texts again. Because only Set makes new raw text,
 * lines it does not touch keep their own spelling and place.
 */
#include "platform/win32/RegistryFile.h"

#include <cstdio>
#include <cstdlib>

namespace registry_file {

namespace {

// The order must match the predefined HKEY numbers, since their offset is used as the index here.
const char* const kHiveFolders[kHiveCount] = {"HKCR", "HKCU", "HKLM", "HKU", "HKPD", "HKCC", "HKDD"};

// Changes ASCII letters only, so the bytes of other UTF-8 characters stay intact and the locale
// plays no part.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Turns ".." into "%2E%2E" and "a/b" into "a%2Fb". The percent sign is escaped too, so a key
// really named "a%2Fb" gets a different file.
std::string EscapeComponent(const std::string& component) {
  const bool onlyDots = component.find_first_not_of('.') == std::string::npos;
  std::string out;
  for (char c : component) {
    if (c == '/' || c == '%' || c == '\0' || (onlyDots && c == '.')) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// The text between quotes from `at` (just past the opening quote) to the closing quote, after
// which `at` points; nullopt when the quote is not closed.
std::optional<std::string> Quoted(const std::string& line, std::size_t& at) {
  std::string out;
  while (at < line.size()) {
    char c = line[at++];
    if (c == '"') return out;
    if (c == '\\') {
      if (at >= line.size()) return std::nullopt;
      // The character after a backslash is taken literally, so an escaped quote does not end the
      // text.
      c = line[at++];
    }
    out += c;
  }
  return std::nullopt;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A value line, or nullopt when the line is malformed.
std::optional<Line> ParseValueLine(const std::string& raw, std::size_t at) {
  Line line{raw, std::string(), {}};
  if (raw[at] == '@') {
    ++at;
  } else {
    ++at;  // the opening quote
    std::optional<std::string> name = Quoted(raw, at);
    if (!name) return std::nullopt;
    line.name = *name;
  }
  if (at >= raw.size() || raw[at++] != '=') return std::nullopt;
  const std::string rest = raw.substr(at);
  if (rest.rfind("dword:", 0) == 0) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(rest.c_str() + 6, &end, 16);
    // Refuses a number without digits, with anything after it, or beyond 32 bits.
    if (end == rest.c_str() + 6 || *end != '\0' || number > 0xFFFFFFFFul) return std::nullopt;
    line.value = {Kind::Dword, {}, std::uint32_t(number)};
    return line;
  }
  std::size_t quote = 0;
  Kind kind = Kind::Text;
  if (rest.rfind("expand:", 0) == 0) {
    kind = Kind::ExpandText;
    // Just past "expand:", where the opening quote must be.
    quote = 7;
  }
  if (quote >= rest.size() || rest[quote] != '"') return std::nullopt;
  ++quote;
  std::optional<std::string> text = Quoted(rest, quote);
  // Anything after the closing quote makes the line malformed.
  if (!text || quote != rest.size()) return std::nullopt;
  line.value = {kind, *text, 0};
  return line;
}

std::string FormatValueLine(const std::string& name, const Value& value) {
  std::string line = name.empty() ? std::string("@") : Quote(name);
  line += '=';
  if (value.kind == Kind::Dword) {
    char hex[16];
    // Padded to eight digits: 10 is written as dword:0000000a.
    std::snprintf(hex, sizeof hex, "dword:%08x", static_cast<unsigned>(value.dword));
    line += hex;
    return line;
  }
  if (value.kind == Kind::ExpandText) line += "expand:";
  line += Quote(value.text);
  return line;
}

}  // namespace

std::string Root() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only an absolute path is taken; otherwise the folder is .config under HOME.
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/Quenmark/Lumivex 3.1/registry";
}

std::string KeyFile(int hive, const std::string& path) {
  std::string file = Root() + "/" + kHiveFolders[hive];
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    // Lower-casing comes before escaping, so the escapes keep their capital hex digits: "My/App"
    // becomes "my%2Fapp".
    const std::string component = Lower(path.substr(start, end - start));
    if (!component.empty()) {
      file += '/';
      file += EscapeComponent(component);
    }
    start = end + 1;
  }
  return file + ".key";
}

KeyText Parse(const std::string& text) {
  KeyText key;
  std::size_t start = 0;
  while (start < text.size() && !key.damaged) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(start, end - start);
    start = end + 1;
    // A carriage return from a CRLF file is dropped, so such a file is written back with plain
    // line feeds.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::size_t at = raw.find_first_not_of(" \t");
    if (at == std::string::npos || raw[at] == ';' || raw[at] == '[') {
      key.lines.push_back({raw, std::nullopt, {}});
      continue;
    }
    std::optional<Line> line;
    if (raw[at] == '@' || raw[at] == '"') line = ParseValueLine(raw, at);
    if (line) {
      key.lines.push_back(*line);
    } else {
      key.damaged = true;
    }
  }
  return key;
}

// The result points into key, so it is valid only while key lives and its lines are not changed.
const Value* Find(const KeyText& key, const std::string& name) {
  const Value* found = nullptr;
  const std::string wanted = Lower(name);
  for (const Line& line : key.lines)
    if (line.name && Lower(*line.name) == wanted) found = &line.value;
  return found;
}

// With lines A=1, B=2, a=3, setting "a" to 5 leaves a=5, B=2: the first match is replaced, the
// later one dropped, and the name takes the new spelling.
void Set(KeyText& key, const std::string& name, const Value& value) {
  const std::string wanted = Lower(name);
  Line replacement{FormatValueLine(name, value), name, value};
  bool placed = false;
  std::vector<Line> lines;
  for (Line& line : key.lines) {
    if (line.name && Lower(*line.name) == wanted) {
      if (!placed) lines.push_back(replacement);
      placed = true;
    } else {
      lines.push_back(std::move(line));
    }
  }
  if (!placed) lines.push_back(replacement);
  key.lines = std::move(lines);
}

std::string Format(const KeyText& key) {
  std::string text;
  for (const Line& line : key.lines) {
    // Uses the raw text, not the parsed value, so a line changed in memory must have its raw text
    // rebuilt, as Set does.
    text += line.raw;
    text += '\n';
  }
  return text;
}

}  // namespace registry_file
