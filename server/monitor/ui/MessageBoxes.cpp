/*
 * Builds a box on the stack and blocks until it is dismissed; the OK button is added separately so
 * that it can be given a control id.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "WindowControls.h"
#include "WindowMessages.h"

void ShowMessageBox(QWidget* owner, const std::string& caption, const std::string& text, BoxSign sign)
{
    QMessageBox box(sign == BoxSign::kError ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton, owner);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    SetControlId(ok, IDOK);
    box.setDefaultButton(ok);
    box.exec();
}
