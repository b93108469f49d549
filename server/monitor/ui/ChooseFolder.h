#pragma once
// The folder browser: Qt's own folder dialog (not the desktop's, so that tests drive it like any
// window) with the title, opened at the folder.
#include <string>

class QWidget;

// 0 when a folder was chosen (it is then in folder), else 1.
int ChooseFolder(QWidget* owner, const std::string& title, std::string& folder);
