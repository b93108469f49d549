/*
 * Converts the title and start folder from UTF-8 to UTF-16 for the dialog, and the chosen path
 * back.
 */
#include "ChooseFolder.h"

#include <QString>

#include "platform/ui/FileDialogs.h"

int ChooseFolder(QWidget* owner, const std::string& title, std::string& folder)
{
    const std::optional<std::u16string> chosen =
        ChooseFolderPath(owner, QString::fromStdString(title).toStdU16String(),
                         QString::fromStdString(folder).toStdU16String());
    // No choice and an empty path count alike, and folder keeps its value.
    if (!chosen || chosen->empty()) return 1;
    folder = QString::fromStdU16String(*chosen).toStdString();
    return 0;
}
