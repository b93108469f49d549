/*
 * Lets the user edit a sound card's capture controls through a copy of its mixer elements. Bind
 * reads the copy, the widgets change it and note the row, and WriteChanges sends just the noted
 * rows to the card. Rows are known by position, so the list must not change while the widgets
 * exist.
 */
#include "vendarodlg/AlsaMixerPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

HRESULT AlsaMixerPage::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateAggregatable<AlsaMixerPage>(outer, riid, ppv);
}

AlsaMixerPage::AlsaMixerPage(IUnknown* outer) : DevicePropertyPage(outer, u"Audio Capture Mixer") {}

bool AlsaMixerPage::Bind(IUnknown* object) {
  IAlsaCaptureMixer* device = nullptr;
  if (FAILED(object->QueryInterface(IID_IAlsaCaptureMixer, reinterpret_cast<void**>(&device)))) return false;
  mixer_ = device->CaptureMixer();
  device->Release();  // the page's reference on the object keeps the mixer
  elements_ = ListCaptureElements(mixer_);
  changed_.clear();
  return true;
}

void AlsaMixerPage::Unbind() {
  mixer_ = nullptr;
  elements_.clear();
  changed_.clear();
}

void AlsaMixerPage::FillRows(QWidget* window) {
  for (std::size_t row = 0; row < elements_.size(); ++row) {
    AlsaCaptureElement& element = elements_[row];
    QString text = QString::fromStdString(element.name);
    if (element.hasVolume) text += QString(" (%1 to %2)").arg(element.minimum).arg(element.maximum);
    auto* label = new QLabel(text, window);
    label->setGeometry(PageLabelRect(int(row)));
    QRect place = PageControlRect(int(row));
    if (element.hasSwitch) {
      auto* box = new QCheckBox(window);
      // Set before connecting, so that filling the page does not mark it as changed; the spin box
      // below follows the same order.
      box->setChecked(element.on);
      box->setGeometry(place.left(), place.top(), 24, place.height());
      place.setLeft(place.left() + 28);
      QObject::connect(box, &QCheckBox::toggled, [this, row](bool on) {
        elements_[row].on = on;
        Changed(row);
      });
    }
    if (element.hasVolume) {
      auto* spin = new QSpinBox(window);
      // The range comes first because a spin box forces a value into its current range.
      spin->setRange(int(element.minimum), int(element.maximum));
      spin->setValue(int(element.volume));
      spin->setGeometry(place);
      QObject::connect(spin, &QSpinBox::valueChanged, [this, row](int value) {
        elements_[row].volume = value;
        Changed(row);
      });
    }
  }
}

void AlsaMixerPage::Changed(std::size_t element) {
  changed_.insert(element);
  MarkDirty();
}

bool AlsaMixerPage::WriteChanges() {
  bool ok = true;
  // The write stands before "&& ok" so that the remaining rows are still written after one fails.
  for (std::size_t row : changed_) ok = SetCaptureElement(mixer_, elements_[row]) && ok;
  changed_.clear();
  return ok;
}
