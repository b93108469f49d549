#pragma once
// The address box of the pages: an edit that takes only a dotted IPv4 address, four numbers 0 to
// 255 (a field still being typed is let through).
#include <QLineEdit>

class AddressEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit AddressEdit(QWidget* parent = nullptr);
};
