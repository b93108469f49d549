/*
 * Runs a modal folder dialog and turns its outcome into 0 or 1. The folder argument is both start
 * and result, and is written only on success, so cancelling leaves it as it was.
 */
#include "ChooseFolder.h"

#include <QFileDialog>

int ChooseFolder(QWidget* owner, const std::string& title, std::string& folder)
{
    QFileDialog dialog(owner, QString::fromStdString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(QString::fromStdString(folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 1;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty()) return 1;
    folder = chosen.toStdString();
    return 0;
}
