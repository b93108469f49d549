// Lumivex_console: one encoding session, or one command to running sessions, from the command line.
#include "vendarocmd/ConsoleProgram.h"
#include "vendarodlg/VersionBlock.h"

LV_PROGRAM_VERSION_BLOCK(u"Lumivex Command Line Encoder");

int main(int argc, char** argv) { return RunConsoleProgram(argc, argv, EngineFactory{}); }
