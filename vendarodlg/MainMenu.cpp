/*
 * Builds the main dialog's menu as constant data, pairing each caption with the command id that
 * the header defines.
 */
#include "vendarodlg/MainMenu.h"

const MenuTemplate& MainMenuTemplate() {
  // Built on the first call and shared by later ones, so the returned reference stays valid until
  // the program ends.
  static const MenuTemplate menu{129,
                                 {{0,
                                   u"&File",
                                   {{kOpenProfileCommand, u"&Open Profile", {}},
                                    {kSaveProfileCommand, u"&Save Profile", {}},
                                    {kExitCommand, u"E&xit", {}}}},
                                  {0,
                                   u"&Help",
                                   {{kHelpCommand, u"Lumivex &Help", {}},
                                    {kAboutCommand, u"&About Lumivex...", {}},
                                    {kUsageProgrammeCommand, u"Quenmark Product Improvement Program...", {}}}}}};
  return menu;
}
