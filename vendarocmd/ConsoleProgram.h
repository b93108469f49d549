#pragma once
// The console encoder's run as a program: the process's arguments, the system's classes and
// devices, the program object. The engine comes from the factory.
#include "engine/EngineFactory.h"

int RunConsoleProgram(int argc, char** argv, const EngineFactory& engines);
