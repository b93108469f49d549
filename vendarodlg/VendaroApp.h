#pragma once
// The window program's application object: its start routine runs the main dialog modally and
// the program ends when that dialog closes.
#include <string>
#include <vector>

#include "engine/EngineFactory.h"

class CVendaroApp {
 public:
  CVendaroApp(std::vector<std::u16string> arguments, EngineFactory engines)
      : m_arguments(std::move(arguments)), m_engines(std::move(engines)) {}
  // False: the program ends after the dialog.
  bool InitInstance();

 private:
  std::vector<std::u16string> m_arguments;
  EngineFactory m_engines;
};

// The window program's run: the Qt application over the process's arguments, the start-up both
// encoder programs make, the application object. The exit code is 0.
int RunWindowProgram(int argc, char** argv, const EngineFactory& engines);
