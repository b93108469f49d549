#pragma once
// The system message box with its MB_ flags and IDxxx answers (Window.h). Its buttons carry
// their answer as control id, so tests drive it like any dialog.
#include <QWidget>
#include <string_view>

#include "platform/ui/Window.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

// Modal; returns the id of the button pressed, or IDCANCEL (IDOK for MB_OK alone) when the box
// is closed without one.
int MessageBoxW(QWidget* owner, std::u16string_view text, std::u16string_view caption, UINT type);
