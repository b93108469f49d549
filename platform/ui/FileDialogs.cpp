/*
 * Runs Qt's file dialog for opening, saving or picking a folder, and converts filter strings to
 * the form it expects. The three choosers differ only in the modes they pass to Run, which sets up
 * the dialog, blocks until it closes and returns the first selected path. QtFileFilter is a
 * separate step: Run passes its filter on unchanged, so a Windows-style filter must be converted
 * by the caller first.
 */
#include "platform/ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

#include "platform/ui/QtText.h"

namespace {
std::optional<std::u16string> Run(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                  std::u16string_view initial, QFileDialog::FileMode mode,
                                  QFileDialog::AcceptMode accept, std::u16string_view defaultExtension = {}) {
  QFileDialog dialog(owner, ToQString(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) {
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(ToQString(initial));
  } else {
    dialog.setNameFilter(ToQString(filter));
    dialog.setDefaultSuffix(ToQString(defaultExtension));
    // An existing folder becomes the place to start. Anything else is taken as a file to propose,
    // even if it does not exist yet.
    if (QFileInfo(ToQString(initial)).isDir()) {
      dialog.setDirectory(ToQString(initial));
    } else {
      dialog.selectFile(ToQString(initial));
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQString(dialog.selectedFiles().first());
}
}  // namespace

std::optional<std::u16string> ChooseFileToOpen(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial, std::u16string_view defaultExtension) {
  return Run(owner, title, filter, initial, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, defaultExtension);
}

std::optional<std::u16string> ChooseFileToSave(QWidget* owner, std::u16string_view title, std::u16string_view filter,
                                               std::u16string_view initial, std::u16string_view defaultExtension) {
  return Run(owner, title, filter, initial, QFileDialog::AnyFile, QFileDialog::AcceptSave, defaultExtension);
}

std::optional<std::u16string> ChooseFolderPath(QWidget* owner, std::u16string_view title, std::u16string_view initial) {
  return Run(owner, title, {}, initial, QFileDialog::Directory, QFileDialog::AcceptOpen);
}

// Reads one name and pattern pair per pass. "Media|*.avi;*.mkv||" has its name end at 5 and its
// patterns end at 17, giving "Media (*.avi *.mkv)"; the next pass starts at 18, finds a bar there
// and stops.
std::u16string QtFileFilter(std::u16string_view windowsFilter) {
  std::u16string filter;
  std::size_t at = 0;
  while (at < windowsFilter.size()) {
    const std::size_t nameEnd = windowsFilter.find(u'|', at);
    // An empty name is the closing double bar, and a name with no bar after it has no patterns;
    // both end the list, keeping the pairs read so far.
    if (nameEnd == std::u16string_view::npos || nameEnd == at) break;
    // When no bar follows the patterns, find returns npos and min cuts it to the end of the text,
    // so an unterminated last pair still counts.
    const std::size_t patternEnd = std::min(windowsFilter.find(u'|', nameEnd + 1), windowsFilter.size());
    std::u16string name(windowsFilter.substr(at, nameEnd - at));
    std::u16string patterns(windowsFilter.substr(nameEnd + 1, patternEnd - nameEnd - 1));
    for (char16_t& c : patterns) {
      if (c == u';') c = u' ';
    }
    // Qt takes the patterns from the parentheses of the name.
    if (name.find(u'(') == std::u16string::npos) name += u" (" + patterns + u")";
    if (!filter.empty()) filter += u";;";
    filter += name;
    // This may step one past the end of the text, which the loop condition handles.
    at = patternEnd + 1;
  }
  return filter;
}
