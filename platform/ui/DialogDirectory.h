#pragma once
// Lets the user choose a folder (the layer's folder chooser). The process's current directory is
// read, never changed.
#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>

class DialogDirectory {
 public:
  DialogDirectory(QWidget* owner, std::u16string_view title, std::u16string_view initial_folder);

  // IDOK when a folder was chosen, IDCANCEL otherwise. The chooser starts in the initial folder,
  // or in the current directory when that is empty.
  int DoModal();
  // The chosen folder; without a choice the folder the chooser started in.
  const std::u16string& GetPath() const { return path_; }

 private:
  QPointer<QWidget> owner_;
  std::u16string title_;
  std::u16string path_;
};
