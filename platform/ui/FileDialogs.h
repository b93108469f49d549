#pragma once
// File and folder choosers: Qt's own dialogs (not the desktop's), so that tests drive them like
// any other window. Each returns the chosen path, or nothing when the user cancels.
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

// filter is Qt's form: "Profiles (*.xml);;All files (*)". initial is a file to propose or the
// folder to start in; defaultExtension (without its dot) is added to a typed name that has none.
std::optional<std::u16string> ChooseFileToOpen(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial, std::u16string_view defaultExtension = {});
std::optional<std::u16string> ChooseFileToSave(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial, std::u16string_view defaultExtension = {});

// A filter of the Windows form, "Profiles (*.xml)|*.xml||" (pairs of name and patterns), in Qt's.
std::u16string QtFileFilter(std::u16string_view windowsFilter);
std::optional<std::u16string> ChooseFolderPath(QWidget* owner, std::u16string_view title, std::u16string_view initial);
