/*
 * Limits typing to dotted IPv4 text through a validator and converts between that text and a
 * 32-bit address, one byte per field.
 */
#include "platform/ui/IpAddressEdit.h"

#include <QRegularExpressionValidator>
#include <QStringList>

namespace {
// A number from 0 to 255 without leading zeros, so 01 does not match.
constexpr char kField[] = "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";
}

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
  const QString field = kField;
  // Intermediate texts (a field still being typed) are allowed; GetAddress wants all four.
  setValidator(
      new QRegularExpressionValidator(QRegularExpression(QString("%1(\\.%1(\\.%1(\\.%1)?)?)?").arg(field)), this));
}

void IpAddressEdit::SetAddress(DWORD address) {
  setText(QString("%1.%2.%3.%4")
              .arg(address >> 24)
              .arg((address >> 16) & 0xFF)
              .arg((address >> 8) & 0xFF)
              .arg(address & 0xFF));
}

bool IpAddressEdit::GetAddress(DWORD& address) const {
  const QStringList fields = text().split('.');
  if (fields.size() != 4 || !hasAcceptableInput()) return false;
  DWORD value = 0;
  for (const QString& field : fields) {
    if (field.isEmpty()) return false;
    value = (value << 8) | field.toUInt();
  }
  address = value;
  return true;
}
