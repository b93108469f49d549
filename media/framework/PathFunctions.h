#pragma once
// File-path helpers of both encoder programs. Paths are POSIX paths; a "\" in a path (as profiles
// and the configuration file may hold) is read as a separator too. The limits of the Windows
// programs stay: 260 characters with the terminator, 259 characters looked at by the tests.
#include <string>

// The absolute path of name taken relative to base ("." and ".." resolved lexically; an absolute
// name stands for itself). False, out untouched, when base is not a folder that can be entered or
// the result does not fit in 259 characters. The working directory is never changed.
bool ResolvePath(std::u16string& out, const std::u16string& base, const std::u16string& name);

// False when the path holds ? * < > | or a double quote; or a colon that is the last character, is
// not followed by a "\" or is not the only one; or, with checkDirectory, when its folder part (of
// the first 259 characters) is neither empty nor an existing folder.
bool IsValidFilePath(const std::u16string& path, bool checkDirectory);

// True when the last component of the first 259 characters, less its extension, is empty, or the
// path ends in a separator.
bool HasNoFileName(const std::u16string& path);

// True when extension is empty or equals the path's extension (last dot of the last component,
// dot included) ignoring case.
bool HasExtension(const std::u16string& path, const std::u16string& extension);

// Replaces the path's extension with extension (with or without its dot) unless it is empty or
// already the path's; a result longer than 259 characters leaves the path as it was.
void ChangeExtension(std::u16string& path, const std::u16string& extension);
