#pragma once
// The IP address control as an edit that accepts only a dotted IPv4 address (four numbers
// 0 to 255), with the control's address as a 32-bit value, first field in the high byte.
#include <QLineEdit>

#include "platform/win32/Types.h"

class IpAddressEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit IpAddressEdit(QWidget* parent = nullptr);

  void SetAddress(DWORD address);
  // False, address untouched, while the text is not a whole address.
  bool GetAddress(DWORD& address) const;
};
