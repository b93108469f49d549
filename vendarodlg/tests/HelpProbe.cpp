// Opens the help as the encoder programs do and says whether it worked.
#include <cstdio>

#include "vendarodlg/HelpClient.h"

int main() {
  const bool shown = OpenHelpClient();
  std::puts(shown ? "shown" : "failed");
  return shown ? 0 : 1;
}
