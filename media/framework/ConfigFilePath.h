#pragma once
// The program configuration file: "config.xml" in the folder "conf" of the program's folder. The
// debug logs and the encoder programs' readers both find it here.
#include <string>

// Empty when the program's own path cannot be read.
void GetConfigFilePath(std::u16string& path);
