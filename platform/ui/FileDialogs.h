#pragma once
// File and folder choosers: Qt's own dialogs (not the desktop's), so that tests drive them like
// any other window. Each returns the chosen path, or nothing when the user cancels.
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

// filter is Qt's form: "Profiles (*.xml);;All files (*)".
std::optional<std::u16string> ChooseFileToOpen(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial);
std::optional<std::u16string> ChooseFileToSave(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial);
std::optional<std::u16string> ChooseFolderPath(QWidget* owner, std::u16string_view title, std::u16string_view initial);
