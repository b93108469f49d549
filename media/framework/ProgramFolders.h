#pragma once
// The encoder programs' own folders and files, and the AAC encoder probe.
#include <string>

#include "media/framework/ConfigFilePath.h"

// The roaming application-data folder followed by "Quenmark/Lumivex 3.1"; with create, the two
// folders are made when missing. Empty when there is no application-data folder.
void GetAppDataFolder(std::u16string& path, bool create);

// "startup.xml" in that folder: the default encoding profile. Empty as above.
void GetStartupProfilePath(std::u16string& path, bool create);

// The user's video folder ("My Videos"), created when missing; empty when there is none.
void GetVideoFolder(std::u16string& path);

// 2 or 1 for the AAC encoder filter class that can be created, 0 for none.
int ProbeAacEncoder();
