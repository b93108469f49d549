#pragma once
// Menu 129 of the main dialog: "&File" and "&Help" with their commands.
#include "platform/ui/Menu.h"

constexpr UINT kOpenProfileCommand = 57601;
constexpr UINT kSaveProfileCommand = 57603;
constexpr UINT kExitCommand = 32773;
constexpr UINT kHelpCommand = 32771;
constexpr UINT kAboutCommand = 57664;
constexpr UINT kUsageProgrammeCommand = 32776;

const MenuTemplate& MainMenuTemplate();
