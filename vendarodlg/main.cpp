// Lumivex: the encoder window.
#include "vendarodlg/VendaroApp.h"
#include "vendarodlg/VersionBlock.h"

// This definition is what makes ReadVersionBlock return a non-null address here.
LV_PROGRAM_VERSION_BLOCK(u"Lumivex");

int main(int argc, char** argv) { return RunWindowProgram(argc, argv, EngineFactory{}); }
