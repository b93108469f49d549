/*
 * Restricts a line edit to one to four dot-separated numbers of 0 to 255, without leading zeros.
 */
#include "AddressEdit.h"

#include <QRegularExpressionValidator>

AddressEdit::AddressEdit(QWidget* parent) : QLineEdit(parent)
{
    const QString field = "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";
    setValidator(new QRegularExpressionValidator(QRegularExpression(QString("%1(\\.%1(\\.%1(\\.%1)?)?)?").arg(field)),
                                                 this));
}
