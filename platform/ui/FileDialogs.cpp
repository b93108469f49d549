#include "platform/ui/FileDialogs.h"

#include <QFileDialog>

#include "platform/ui/QtText.h"

namespace {
std::optional<std::u16string> Run(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                  std::u16string_view initial, QFileDialog::FileMode mode,
                                  QFileDialog::AcceptMode accept) {
  QFileDialog dialog(owner, ToQString(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) {
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(ToQString(initial));
  } else {
    dialog.setNameFilter(ToQString(filter));
    dialog.selectFile(ToQString(initial));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQString(dialog.selectedFiles().first());
}
}  // namespace

std::optional<std::u16string> ChooseFileToOpen(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial) {
  return Run(owner, title, filter, initial, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

std::optional<std::u16string> ChooseFileToSave(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial) {
  return Run(owner, title, filter, initial, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

std::optional<std::u16string> ChooseFolderPath(QWidget* owner, std::u16string_view title, std::u16string_view initial) {
  return Run(owner, title, {}, initial, QFileDialog::Directory, QFileDialog::AcceptOpen);
}
