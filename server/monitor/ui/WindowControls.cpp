/*
 * Gives Qt widgets numeric ids and one way to read and write their texts. The id is stored as
 * decimal digits in the object name, so setting a different object name on a control loses its id
 * and GetDlgItem no longer finds it.
 */
#include "WindowControls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <charconv>

void SetControlId(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

int ControlId(const QWidget* control)
{
    const QByteArray name = control->objectName().toLatin1();
    int id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // The entire name must be a number: "12" gives 12, while "12a" and an empty name give 0.
    return error == std::errc() && end == name.data() + name.size() ? id : 0;
}

QWidget* GetDlgItem(const QWidget* window, int id)
{
    // Direct children only, so the same id inside a nested page is not picked up by mistake.
    return window->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void SetControlText(QWidget* control, std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A combo box that is not editable falls through to the last branch and gets a window title,
    // leaving its selection alone.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(control)) label->setText(value);
    else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(value);
    else if (auto* lines = qobject_cast<QPlainTextEdit*>(control)) lines->setPlainText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo != nullptr && combo->isEditable())
        combo->setEditText(value);
    else control->setWindowTitle(value);
}

std::string ControlText(const QWidget* control)
{
    QString text;
    // Unlike in SetControlText, any combo box counts here, editable or not, and gives its current
    // text.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(control)) text = label->text();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) text = edit->text();
    else if (const auto* lines = qobject_cast<const QPlainTextEdit*>(control)) text = lines->toPlainText();
    else if (const auto* combo = qobject_cast<const QComboBox*>(control)) text = combo->currentText();
    else text = control->windowTitle();
    return text.toStdString();
}

void SetToolTips(QWidget* window, const std::vector<std::pair<int, std::string>>& tips)
{
    // Ids without a control in the window are skipped.
    for (const auto& [id, tip] : tips)
        if (QWidget* control = GetDlgItem(window, id)) control->setToolTip(QString::fromStdString(tip));
}

// Qt keeps override cursors on a stack, so each object must restore exactly once; that is why
// copying is ruled out.
WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
