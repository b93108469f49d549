#pragma once
// The program's version block: build constants that each program defines once with
// LV_PROGRAM_VERSION_BLOCK. A program that defines none has no version block, and every reader
// answers as for a program file without one.
#include <string>

#include "platform/win32/Types.h"

struct ProgramVersionBlock {
  const char16_t* fileDescription;
  const char16_t* legalCopyright;
  const char16_t* productVersion;  // also what the usage reporter sends
  WORD fileVersion[4];             // major, minor, build, revision
};

inline constexpr const char16_t* kProductVersion = u"3.1.0.8703";
inline constexpr const char16_t* kLegalCopyright = u"Copyright (C) 2026 Quenmark. All rights reserved.";

#define LV_PROGRAM_VERSION_BLOCK(description)                     \
  extern const ProgramVersionBlock lvProgramVersionBlock;         \
  const ProgramVersionBlock lvProgramVersionBlock {               \
    description, kLegalCopyright, kProductVersion, {3, 1, 0, 8703} \
  }

// The program's block, or null when it has none. The one reader of every version query.
const ProgramVersionBlock* ReadVersionBlock();

// One string of the block: "FileDescription", "LegalCopyright", "ProductVersion" or
// "FileVersion"; empty for any other name or without a block.
std::u16string ReadVersionString(const std::u16string& name);

// The console's name for the same query.
inline std::u16string GetVersionString(const std::u16string& key) { return ReadVersionString(key); }
