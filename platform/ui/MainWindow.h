#pragma once
// The application's main window (AfxGetMainWnd): the window program's main dialog names itself
// here; the program's message boxes are owned by it. Null until one is named.
#include <QWidget>

void SetMainWindow(QWidget* window);
QWidget* GetMainWindow();
