#pragma once
// The help client's entry points, looked up by name in "Kovhelp.so" in the program folder. Each
// takes 8-bit texts and returns 0 on success. Our stand-in is local only: the page "KH_HOME" is
// "help/Lumivex.html" beside the program, opened with xdg-open.
extern "C" {
using InitializeQuenmarkHelpClientFunction = int (*)(const char* productAndVersion, const char* locale, int flag);
using ValidateQuenmarkHelpClientPageIdFunction = int (*)(const char* pageId);
using DisplayQuenmarkHelpClientPageFunction = int (*)(const char* pageId);
}
