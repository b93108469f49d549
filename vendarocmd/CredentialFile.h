#pragma once
// A server credential kept in a file of its own ("/ap @path"), so that it never shows in the
// process list or in the stored command line.
#include <string>

// The file's first line (without its line end). Only a regular file owned by this user that
// neither group nor others can access is read; false with a message for the user otherwise.
bool ReadCredentialFile(const std::u16string& path, std::u16string& value, std::u16string& error);
