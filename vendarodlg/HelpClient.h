#pragma once
// Opens the help through the help client "Kovhelp.so". The library is loaded from the program
// folder by its full path only, so a library of that name elsewhere on the search path never runs.

// Loads the client, initialises it for "Lumivex/3.1" and "en_US", validates and displays the page
// "KH_HOME", each step only when the one before succeeded, and unloads it. False on any failure;
// each caller shows its own message.
bool OpenHelpClient();
