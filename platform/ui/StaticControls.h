#pragma once
// The plain static controls of templates (make functions of ControlTemplate): text at the top
// left that wraps at word ends (SS_LEFT) or stays on one line and is cut (SS_LEFTNOWORDWRAP),
// and a picture (SS_BITMAP).
#include <QWidget>

QWidget* MakeStatic(QWidget* parent);
QWidget* MakeStaticNoWrap(QWidget* parent);
QWidget* MakePicture(QWidget* parent);
