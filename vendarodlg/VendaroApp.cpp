#include "vendarodlg/VendaroApp.h"

#include <QApplication>

#include "platform/win32/WideString.h"
#include "vendarodlg/CrashReport.h"
#include "vendarodlg/ProgramStartup.h"
#include "vendarodlg/VendaroDlg.h"

bool CVendaroApp::InitInstance() {
  InstallCrashHandler(CrashFilter);
  // The settings store's key of the maker; nothing of these dialogs is stored below it yet.
  QCoreApplication::setOrganizationName("Quenmark");
  CVendaroDlg dialog(m_arguments, m_engines);
  dialog.OnInitDialog();
  dialog.DoModal();
  return false;
}

int RunWindowProgram(int argc, char** argv, const EngineFactory& engines) {
  QApplication application(argc, argv);
  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  StartEncoderProgram();
  CVendaroApp(arguments, engines).InitInstance();
  return 0;
}
