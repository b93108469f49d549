#pragma once
// File-system routines of the server programs on narrow (UTF-8) paths. Paths accept both
// separators, as the configuration files give them.

#include <cstdint>

namespace NW {

// The path can be examined with stat.
bool nw_file_exists(const char* path);
// Starts with "/" or "\", or has ":" as its second character.
bool nw_path_is_absolute(const char* path);
// Turns every "\" into "/", in place.
void nw_path_to_forward_slashes(char* path);
bool nw_file_delete(const char* path);
bool nw_is_directory(const char* path);
// The path with every link resolved lies below the folder's resolved path; false when either
// does not exist.
bool nw_real_path_within(const char* path, const char* folder);
// The resolved path lies below the resolved root folder.
bool nw_resolved_within(const char* real, const char* root);
// Opens the path (relative, "/" separators) below the folder's descriptor for reading, with every
// link resolved inside that folder: a path or link that would lead out of it fails with EXDEV,
// and links of /proc kind with ELOOP. The descriptor, or -1 with errno set.
int nw_open_beneath(int folder, const char* path);
// True also when the directory already exists.
bool nw_make_dir(const char* path);
// Creates each missing directory along the path (up to 1024 characters); never the bare drive
// of a "C:" path. False when one cannot be made.
bool nw_make_dirs(const char* path);
// Seconds since 1970, or -1.
int64_t nw_file_mtime(const char* path);
// Bytes, or -1.
int64_t nw_file_size(const char* path);
// The program's file path (module null: the running executable; no other module is known), or
// without the full flag its folder up to and including the last separator. Empty on failure.
const char* nw_get_module_path(const char* module, bool full, char* buffer, uint32_t size);

}  // namespace NW
