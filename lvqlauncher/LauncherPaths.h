#pragma once
// The files and folders of the OS-launch starter. Each path is empty when its folder cannot be
// determined.
#include <string>

// "Quenmark/Lumivex 3.1/OsLaunch.dat" below the common application-data folder (folders made when missing).
void GetOsLaunchFilePath(std::u16string& path);
// "lvqsessions.dat", the console encoders' instance registry, beside it.
void GetInstanceRegistryFilePath(std::u16string& path);
// "startup.xml" in the user's "Quenmark/Lumivex 3.1" application-data folder.
void GetDefaultProfilePath(std::u16string& path);
// The user's videos folder (made when missing).
void GetMyVideosFolder(std::u16string& path);
// path taken relative to folder (an absolute path stays), normalised; "\" separates too.
std::u16string ResolvePathInFolder(const std::u16string& folder, const std::u16string& path);
