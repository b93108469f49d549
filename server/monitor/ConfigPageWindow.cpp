/*
 * Builds the window of one configuration page from its layout and lets the page's rules work on
 * the controls by id. The constructor turns each layout row into a template row, creates the
 * controls and then hands itself to the settings as their PageControls. Commands, arrow clicks and
 * the reload message go from the window to the settings, which read and change the controls
 * through the getters and setters here. Those find the control by id and cast it to the kind they
 * need.
 */
#include "ConfigPageWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "AddressEdit.h"
#include "ChooseFolder.h"
#include "MonitorStrings.h"
#include "QRZCoreSettings.h"
#include "UpDownArrows.h"

namespace {

QWidget* MakeDigits(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // The pattern also accepts an empty text, so the field can be cleared. The edit is the
    // validator's parent and deletes it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

QWidget* MakeMasked(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The page's rules choose the radio button; a click only says which one.
QWidget* MakeRadio(QWidget* parent)
{
    auto* radio = new QRadioButton(parent);
    radio->setAutoExclusive(false);
    return radio;
}

// Gives the function that creates a control of the kind. The switch has no default, so compilers
// can warn about an enumerator without a case; the return after it covers a value outside the
// enumeration.
QWidget* (*Maker(ControlKind kind))(QWidget*)
{
    switch (kind) {
    case ControlKind::kLabel: return MakeControl<QLabel>;
    case ControlKind::kGroup: return MakeControl<QGroupBox>;
    case ControlKind::kCheck: return MakeControl<QCheckBox>;
    case ControlKind::kRadio: return MakeRadio;
    case ControlKind::kEdit: return MakeControl<QLineEdit>;
    case ControlKind::kDigits: return MakeDigits;
    case ControlKind::kMasked: return MakeMasked;
    case ControlKind::kMultiLine: return MakeControl<QPlainTextEdit>;
    case ControlKind::kIpAddress: return MakeControl<AddressEdit>;
    case ControlKind::kUpDown: return MakeControl<UpDownArrows>;
    case ControlKind::kCombo: return MakeControl<QComboBox>;
    case ControlKind::kButton: return MakeControl<QPushButton>;
    }
    return MakeControl<QLabel>;
}

} // namespace

ConfigPageWindow::ConfigPageWindow(PageSettings& settings, QWidget* sheet) : DialogBase(sheet), m_settings(settings)
{
    const PageLayout& layout = settings.Layout();
    WindowTemplate page{layout.id, "", PageLayout::kWidth, PageLayout::kHeight, "MS Shell Dlg", 8,
                        TemplateStyle::kChild, {}};
    for (const PageControl& control : layout.controls) {
        // True for labels as well as group boxes: neither takes input, so both go without a tab
        // stop.
        const bool group = control.kind == ControlKind::kGroup || control.kind == ControlKind::kLabel;
        page.controls.push_back({Maker(control.kind), control.id, control.text, control.x, control.y, control.cx,
                                 control.cy,
                                 (control.disabled ? TemplateStyle::kDisabled : 0u) |
                                     (group ? 0u : TemplateStyle::kTabStop)});
    }
    Create(page);
    // Group boxes show their caption as a title.
    auto groups = findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    // Captions are matched by position: the first group row of the layout goes to the first group
    // box found, the second to the second. This relies on the boxes being created in layout order,
    // which is the order in which findChildren lists siblings.
    auto group = groups.begin();
    for (const PageControl& control : layout.controls)
        if (control.kind == ControlKind::kGroup && group != groups.end())
            (*group++)->setTitle(QString::fromStdString(control.text));

    SetToolTips(this, settings.ToolTips());
    for (UpDownArrows* spin : findChildren<UpDownArrows*>(Qt::FindDirectChildrenOnly)) {
        const int id = ControlId(spin);
        // The id is captured by value because the lambda runs long after the loop. With this
        // window as the context object, Qt drops the connection when the window is destroyed.
        connect(spin, &UpDownArrows::released, this, [this, id] {
            m_settings.OnArrow(id);
            setFocus();
        });
    }
    // This comes last because the rules may use any control of the page, and the controls exist
    // only after Create.
    settings.OnInit(*this);
}

bool ConfigPageWindow::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Only kReload is handled here; other messages keep the base dialog's behaviour.
    if (message != kReload) return DialogBase::OnMessage(message, wParam, lParam);
    m_settings.Load();
    return true;
}

void ConfigPageWindow::OnCommand(int id)
{
    // The add-folder button needs a window for its dialog, so it is handled here and not in the
    // settings. The cast also makes sure that the same id on another kind of page goes the normal
    // way.
    auto* core = dynamic_cast<QRZCoreSettings*>(&m_settings);
    if (core != nullptr && id == QRZCoreSettings::kAddFolder) {
        std::string folder = GetText(QRZCoreSettings::kFolders);
        // The browser opens at the text now in the folder control; without a choice nothing is
        // added.
        if (ChooseFolder(this, MonitorString(IDS_CHOOSE_FOLDER), folder) == 0) core->AddFolder(folder);
        return;
    }
    m_settings.OnCommand(id);
}

QWidget* ConfigPageWindow::Control(int id) const
{
    QWidget* control = GetDlgItem(id);
    // The check runs only in builds with Qt's assertions on, so callers must pass ids from the
    // page's own layout.
    Q_ASSERT_X(control != nullptr, "ConfigPageWindow", "a control the page's template does not have");
    return control;
}

std::string ConfigPageWindow::GetText(int id) const
{
    const QWidget* control = Control(id);
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText().toStdString();
    const std::string text = ControlText(control);
    return text.empty() && qobject_cast<const AddressEdit*>(control) != nullptr ? "0.0.0.0" : text;
}

void ConfigPageWindow::SetText(int id, const std::string& text) { SetControlText(Control(id), text); }

bool ConfigPageWindow::IsChecked(int id) const
{
    const auto* button = qobject_cast<const QAbstractButton*>(Control(id));
    // A control that is not a button counts as unchecked.
    return button != nullptr && button->isChecked();
}

void ConfigPageWindow::SetChecked(int id, bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) button->setChecked(checked);
}

// Asks for the state relative to this page, not the effective one. A control reads as enabled even
// while the whole sheet is disabled, for example behind a modal box.
bool ConfigPageWindow::IsEnabled(int id) const { return Control(id)->isEnabledTo(this); }

void ConfigPageWindow::Enable(int id, bool on) { Control(id)->setEnabled(on); }

void ConfigPageWindow::SetSpinRange(int id, int lower, int upper)
{
    if (auto* spin = qobject_cast<UpDownArrows*>(Control(id))) spin->SetRange(lower, upper);
}

int ConfigPageWindow::GetSpinPos(int id) const
{
    const auto* spin = qobject_cast<const UpDownArrows*>(Control(id));
    // A control that is not an arrow pair gives 0, which can't be told from a real position of 0.
    return spin != nullptr ? spin->Position() : 0;
}

void ConfigPageWindow::SetSpinPos(int id, int position)
{
    if (auto* spin = qobject_cast<UpDownArrows*>(Control(id))) spin->SetPosition(position);
}

std::vector<std::string> ConfigPageWindow::GetItems(int id) const
{
    std::vector<std::string> items;
    if (const auto* combo = qobject_cast<const QComboBox*>(Control(id)))
        for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
}

void ConfigPageWindow::SetItems(int id, const std::vector<std::string>& items)
{
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return;
    combo->clear();
    for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
    // The first item becomes the current one; an empty list has none, which Qt writes as -1.
    combo->setCurrentIndex(items.empty() ? -1 : 0);
}
