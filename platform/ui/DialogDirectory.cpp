/*
 * Runs the folder chooser modally and keeps one path as both the starting folder and the result,
 * so a repeated DoModal starts from the last choice.
 */
#include "platform/ui/DialogDirectory.h"

#include <QDir>

#include "platform/ui/FileDialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Window.h"

DialogDirectory::DialogDirectory(QWidget* owner, std::u16string_view title, std::u16string_view initial_folder)
    : owner_(owner), title_(title), path_(initial_folder) {}

int DialogDirectory::DoModal() {
  if (path_.empty()) path_ = FromQString(QDir::currentPath());
  const auto chosen = ChooseFolderPath(owner_, title_, path_);
  if (!chosen) return IDCANCEL;
  path_ = *chosen;
  return IDOK;
}
