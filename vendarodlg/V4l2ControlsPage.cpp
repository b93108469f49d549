/*
 * Shows a device's V4L2 controls as editors and writes the edited ones back on apply. Bind reads
 * the controls, FillRows makes an editor for each, and an edit goes through Change into changes_
 * until WriteChanges sends it. Rows, editors and pending changes are tied together by position in
 * controls_, so that list must not be reordered while editors exist.
 */
#include "vendarodlg/V4l2ControlsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

HRESULT V4l2ControlsPage::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateAggregatable<V4l2ControlsPage>(outer, riid, ppv);
}

V4l2ControlsPage::V4l2ControlsPage(IUnknown* outer) : DevicePropertyPage(outer, u"Video Controls") {}

bool V4l2ControlsPage::Bind(IUnknown* object) {
  IV4l2DeviceControls* device = nullptr;
  if (FAILED(object->QueryInterface(IID_IV4l2DeviceControls, reinterpret_cast<void**>(&device)))) return false;
  device->Release();  // the page's reference on the object keeps the interface
  device_ = device;
  controls_ = ListV4l2Controls(device_->ControlCalls());
  // Pending positions refer to the previous list and would hit the wrong controls of a new one.
  changes_.clear();
  return true;
}

void V4l2ControlsPage::Unbind() {
  device_ = nullptr;
  controls_.clear();
  changes_.clear();
}

void V4l2ControlsPage::FillRows(QWidget* window) {
  for (std::size_t row = 0; row < controls_.size(); ++row) {
    const V4l2Control& control = controls_[row];
    const int line = int(row);
    QString text = QString::fromStdString(control.name);
    if (control.type != V4L2_CTRL_TYPE_BOOLEAN) text += QString(" (%1 to %2)").arg(control.minimum).arg(control.maximum);
    auto* label = new QLabel(text, window);
    label->setGeometry(PageLabelRect(line));
    QWidget* editor;
    if (control.type == V4L2_CTRL_TYPE_BOOLEAN) {
      auto* box = new QCheckBox(window);
      // Set before the signal is connected, so showing the current value does not count as an
      // edit; the spin box below does the same.
      box->setChecked(control.value != 0);
      QObject::connect(box, &QCheckBox::toggled, [this, row](bool on) { Change(row, on ? 1 : 0); });
      editor = box;
    } else {
      auto* spin = new QSpinBox(window);
      spin->setRange(control.minimum, control.maximum);
      // A step of 0 would leave the arrows without effect, so it is raised to 1.
      spin->setSingleStep(std::max<__s32>(control.step, 1));
      spin->setValue(control.value);
      QObject::connect(spin, &QSpinBox::valueChanged, [this, row](int value) { Change(row, value); });
      editor = spin;
    }
    editor->setObjectName(QString::fromStdString(control.name));
    editor->setGeometry(PageControlRect(line));
  }
}

void V4l2ControlsPage::Change(std::size_t control, __s32 value) {
  // Repeated edits of a control keep only the last value.
  changes_[control] = value;
  MarkDirty();
}

bool V4l2ControlsPage::WriteChanges() {
  bool ok = true;
  // A failed control does not stop the others. Its old value stays in controls_ and the result
  // becomes false.
  for (const auto& [row, value] : changes_) {
    v4l2_control control{controls_[row].id, value};
    if (device_->ControlCalls().SetControl(&control) == 0) {
      controls_[row].value = value;
    } else {
      ok = false;
    }
  }
  // Failed changes are dropped as well; they are not tried again unless edited again.
  changes_.clear();
  return ok;
}
