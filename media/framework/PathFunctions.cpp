/*
 * Resolves, tests and edits paths held as UTF-16 strings. The string tests accept either slash as
 * a separator and work on the text alone; only where the file system is consulted does ToPath turn
 * the text into a UTF-8 path with forward slashes. The helpers for the last component, its
 * extension and its folder are shared, so testing and replacing an extension agree on where it
 * starts. No state is kept between calls.
 */
#include "media/framework/PathFunctions.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/win32/Types.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPathLimit = MAX_PATH - 1;

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

std::u16string WithSlashes(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return path;
}

fs::path ToPath(const std::u16string& text) { return fs::path(Utf16ToUtf8(WithSlashes(text))); }

// Start of the last component: just after the last separator.
std::size_t LastComponent(const std::u16string& path) {
  std::size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return i;
}

// Position of the extension's dot, or npos.
std::size_t ExtensionDot(const std::u16string& path) {
  const std::size_t dot = path.rfind(u'.');
  // A dot in a folder name is no extension: in "a.b/c" the last dot is at 1 but the last component
  // starts at 4, so the result is npos.
  return dot != std::u16string::npos && dot >= LastComponent(path) ? dot : std::u16string::npos;
}

std::u16string ExtensionOf(const std::u16string& path) {
  const std::size_t dot = ExtensionDot(path);
  return dot == std::u16string::npos ? std::u16string() : path.substr(dot);
}

// The folder part: what is before the last separator; the root stays the root.
std::u16string FolderPart(const std::u16string& path) {
  const std::size_t start = LastComponent(path);
  if (start == 0) return std::u16string();
  // With start 1 the only separator is the leading one, so "/a" gives "/"; "/a/b" has start 3 and
  // gives "/a".
  return start == 1 ? path.substr(0, 1) : path.substr(0, start - 1);
}

}  // namespace

bool ResolvePath(std::u16string& out, const std::u16string& base, const std::u16string& name) {
  if (name.empty()) return false;
  std::error_code ec;
  fs::path folder = ToPath(base);
  if (folder.is_relative()) folder = fs::current_path(ec) / folder;
  // Execute permission on a folder is the right to enter it. An error from current_path is caught
  // here too, before the folder is used.
  if (ec || !fs::is_directory(folder, ec) || access(folder.c_str(), X_OK) != 0) return false;
  // Joining drops the folder when the name is absolute. Normalising works on text and follows no
  // symbolic links: "/a/b" with "../c" gives "/a/c".
  const fs::path full = (folder / ToPath(name)).lexically_normal();
  const std::u16string text = Utf8ToUtf16(full.string());
  if (text.empty() || text.size() > kPathLimit) return false;
  out = text;
  return true;
}

bool IsValidFilePath(const std::u16string& path, bool checkDirectory) {
  if (path.find_first_of(u"?*<>|\"") != std::u16string::npos) return false;
  const std::size_t colon = path.find(u':');
  if (colon != std::u16string::npos) {
    if (colon + 1 >= path.size() || path[colon + 1] != u'\\') return false;
    if (path.find(u':', colon + 1) != std::u16string::npos) return false;
  }
  if (!checkDirectory) return true;
  const std::u16string folder = FolderPart(path.substr(0, kPathLimit));
  std::error_code ec;
  // A bare file name has no folder part and passes. With ec given, a failed lookup yields false
  // instead of an exception.
  return folder.empty() || fs::is_directory(ToPath(folder), ec);
}

bool HasNoFileName(const std::u16string& path) {
  const std::u16string cut = path.substr(0, kPathLimit);
  if (!cut.empty() && IsSeparator(cut.back())) return true;
  std::u16string name = cut.substr(LastComponent(cut));
  // Cutting at the last dot makes ".txt" count as nameless, while "a.b.txt" keeps "a.b".
  if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name.resize(dot);
  return name.empty();
}

bool HasExtension(const std::u16string& path, const std::u16string& extension) {
  if (extension.empty()) return true;
  const std::u16string own = ExtensionOf(path);
  return own.size() == extension.size() && _wcsicmp(own.c_str(), extension.c_str()) == 0;
}

void ChangeExtension(std::u16string& path, const std::u16string& extension) {
  if (extension.empty()) return;
  const std::u16string dotted = extension[0] == u'.' ? extension : u"." + extension;
  // Case is ignored, so "x.WAV" asked to become "wav" keeps its spelling.
  if (HasExtension(path, dotted)) return;
  const std::size_t dot = ExtensionDot(path);
  // With no extension, dot is npos and substr keeps the whole path, so "a/b" becomes "a/b.wav"
  // just as "a/b.txt" does.
  const std::u16string changed = path.substr(0, dot) + dotted;
  if (changed.size() <= kPathLimit) path = changed;
}
