#pragma once
// The files the console encoders and the OS-launch starter share: "OsLaunch.dat" and
// "lvqsessions.dat" in "Quenmark/Lumivex 3.1" below the common application-data folder.
#include <string>

// The path of the named file there. With create, the two folders are made when missing, writable
// by their owner only. Empty when the common folder cannot be had (or, without create, is missing).
void GetCommonDataFilePath(const std::u16string& name, bool create, std::u16string& path);
