#pragma once
// The folder browser: the window layer's folder dialog with the title, opened at the folder.
#include <string>

class QWidget;

// 0 when a folder was chosen (it is then in folder), else 1.
int ChooseFolder(QWidget* owner, const std::string& title, std::string& folder);
