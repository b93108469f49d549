#include "vendarodlg/tests/TestPropertyPages.h"

#include <QLineEdit>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "media/framework/PropertyPages.h"
#include "platform/com/ComObjectBase.h"
#include "platform/com/FunctionClassFactory.h"
#include "platform/com/TaskMemory.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WindowHandle.h"

namespace {

std::array<TestPageClass, kTestPageSlots> g_slots;

// The slot is added to the first field, so each slot has a class id of its own.
// UnregisteredPageClass uses slot 0x7f, which RegisterTestPages does not cover.
CLSID SlotClass(int slot) {
  CLSID clsid{0x5e1f0a00u + static_cast<unsigned>(slot), 0x93a1, 0x4c2d, {0x9b, 0x11, 0x70, 0x61, 0x67, 0x65, 0x73, 0x00}};
  return clsid;
}

// A page with one edit; typing into it makes the page dirty, as a real page tells its site.
class TestPropertyPage final : public ComObjectBase, public IPropertyPage {
 public:
  TestPropertyPage(IUnknown* outer, int slot) : ComObjectBase(outer), slot_(slot) {}
  ~TestPropertyPage() override { delete window_; }
  LV_DELEGATING_UNKNOWN

  HRESULT SetPageSite(IPropertyPageSite* site) override {
    // The site is stored without a reference, so a test can look at it without keeping it alive. A
    // null site clears the entry, which is how a test sees that the page was let go.
    TestPage(slot_).site = site;
    return S_OK;
  }
  HRESULT Activate(HWND parent, const RECT* rect, BOOL) override {
    window_ = new QWidget(WidgetOf(parent));
    window_->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    auto* edit = new QLineEdit(window_);
    edit->setObjectName("edit");
    edit->setText(ToQString(TestPage(slot_).title));
    edit->setGeometry(10, 10, 160, 24);
    // textEdited fires only when the user types, not on setText, so the title filled in above does
    // not make the page dirty.
    QObject::connect(edit, &QLineEdit::textEdited, [this] {
      if (TestPage(slot_).site) TestPage(slot_).site->OnStatusChange(PROPPAGESTATUS_DIRTY);
    });
    return S_OK;
  }
  HRESULT Deactivate() override {
    delete window_;
    window_ = nullptr;
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO* info) override {
    if (info->cb != sizeof(PROPPAGEINFO)) return E_INVALIDARG;
    // The failure a test asked for is returned before the title is allocated, so there is nothing
    // to free.
    if (FAILED(TestPage(slot_).page_info)) return TestPage(slot_).page_info;
    info->pszTitle = CoTaskMemText(TestPage(slot_).title);
    info->size = TestPage(slot_).size;
    return S_OK;
  }
  // Exactly one object is accepted, and it is not kept because the page never uses it.
  HRESULT SetObjects(ULONG count, IUnknown**) override { return count == 1 ? S_OK : E_INVALIDARG; }
  HRESULT Show(UINT command) override {
    // The window exists only between Activate and Deactivate.
    if (!window_) return E_UNEXPECTED;
    window_->setVisible(command == SW_SHOW);
    return S_OK;
  }
  HRESULT Move(const RECT*) override { return E_NOTIMPL; }
  // The page never claims to be dirty, so the apply counter shows what the sheet does by itself.
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override {
    ++TestPage(slot_).applies;
    return S_OK;
  }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(LPMSG) override { return E_NOTIMPL; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  const int slot_;
  QWidget* window_ = nullptr;
};

// A registered class function has no parameter for the slot, so the template makes a separate
// function for each slot with the number built in.
template <int Slot>
HRESULT CreateSlot(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateAggregatable<TestPropertyPage>(outer, riid, ppv, Slot);
}

template <int... Slots>
void RegisterSlots(std::integer_sequence<int, Slots...>) {
  (RegisterClassFunction(SlotClass(Slots), &CreateSlot<Slots>), ...);
}

class PagesObject final : public ComObjectBase, public ISpecifyPropertyPages {
 public:
  PagesObject(IUnknown* outer, std::vector<CLSID> pages) : ComObjectBase(outer), pages_(std::move(pages)) {}
  LV_DELEGATING_UNKNOWN

  HRESULT GetPages(CAUUID* pages) override {
    return ryxcommon::DS::GetPropertyPages(pages_.data(), static_cast<ULONG>(pages_.size()), pages);
  }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  const std::vector<CLSID> pages_;
};

// Refers to the test's device instead of copying it, so what the page writes shows up in the
// device the test looks at. The device must outlive this object.
class V4l2Object final : public ComObjectBase, public ISpecifyPropertyPages, public IV4l2DeviceControls {
 public:
  V4l2Object(IUnknown* outer, FakeV4l2Device& device) : ComObjectBase(outer), device_(device) {}
  LV_DELEGATING_UNKNOWN

  HRESULT GetPages(CAUUID* pages) override { return ryxcommon::DS::GetSinglePropertyPage(CLSID_V4l2ControlsPage, pages); }
  V4l2ControlCalls& ControlCalls() override { return device_; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IV4l2DeviceControls) return GetInterface(static_cast<IV4l2DeviceControls*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  FakeV4l2Device& device_;
};

v4l2_queryctrl Query(__u32 id, const char* name, __u32 type, __s32 minimum, __s32 maximum, __s32 step, __u32 flags) {
  v4l2_queryctrl control{};
  control.id = id;
  control.type = type;
  // The structure starts zeroed and one byte is left over, so the name stays terminated even if it
  // has to be cut.
  std::strncpy(reinterpret_cast<char*>(control.name), name, sizeof control.name - 1);
  control.minimum = minimum;
  control.maximum = maximum;
  control.step = step;
  control.flags = flags;
  return control;
}

class PlainObject final : public ComObjectBase {
 public:
  explicit PlainObject(IUnknown* outer) : ComObjectBase(outer) {}
};

}  // namespace

void RegisterTestPages() {
  // The classes are registered once per process, while the loop below runs on every call. It
  // replaces each slot whole, so sites, counters and failures left by an earlier test are gone.
  static const bool registered = [] {
    RegisterSlots(std::make_integer_sequence<int, kTestPageSlots>{});
    return true;
  }();
  (void)registered;
  for (int slot = 0; slot < kTestPageSlots; ++slot) {
    g_slots[slot] = TestPageClass{SlotClass(slot), FromQString(QString("Page %1").arg(slot)), {100, 60}};
  }
}

// A slot outside the table throws instead of reaching past its end.
TestPageClass& TestPage(int slot) { return g_slots.at(slot); }

CLSID UnregisteredPageClass() { return SlotClass(0x7f); }

// The caller owns the one reference that comes with the returned object.
IUnknown* MakePagesObject(const std::vector<CLSID>& pages) {
  IUnknown* object = nullptr;
  CreateAggregatable<PagesObject>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object), pages);
  return object;
}

IUnknown* MakePlainObject() {
  IUnknown* object = nullptr;
  CreateAggregatable<PlainObject>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
  return object;
}

// controls and values run in parallel: entry i of one belongs to entry i of the other. The
// controls must stay in ascending order of id, because QueryControl returns the first one above
// the id it is given, and one out of order would be skipped. Hue carries the disabled flag to show
// that a page leaves such a control out.
FakeV4l2Device::FakeV4l2Device()
    : controls{Query(V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, 0, 255, 1, 0),
               Query(V4L2_CID_CONTRAST, "Contrast", V4L2_CTRL_TYPE_INTEGER, 0, 100, 5, 0),
               Query(V4L2_CID_HUE, "Hue", V4L2_CTRL_TYPE_INTEGER, -180, 180, 1, V4L2_CTRL_FLAG_DISABLED),
               Query(V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 0),
               Query(V4L2_CID_GAIN, "Gain", V4L2_CTRL_TYPE_MENU, 0, 3, 1, 0)},
      values{128, 50, 0, 1, 1} {}

// As a driver walks its controls: V4L2_CTRL_FLAG_NEXT_CTRL asks for the next id above the one given.
int FakeV4l2Device::QueryControl(v4l2_queryctrl* control) {
  // Starting from id 0 with the flag set, the walk gives Brightness, then Contrast, and so on;
  // after Gain it ends with EINVAL. Without the flag the id must match exactly. Disabled controls
  // are returned too, so leaving them out is up to the caller.
  const bool next = control->id & V4L2_CTRL_FLAG_NEXT_CTRL;
  const __u32 id = control->id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
  for (const v4l2_queryctrl& known : controls) {
    if (next ? known.id > id : known.id == id) {
      *control = known;
      return 0;
    }
  }
  errno = EINVAL;
  return -1;
}

int FakeV4l2Device::GetControl(v4l2_control* control) {
  for (std::size_t index = 0; index < controls.size(); ++index) {
    if (controls[index].id == control->id) {
      control->value = values[index];
      return 0;
    }
  }
  errno = EINVAL;
  return -1;
}

int FakeV4l2Device::SetControl(v4l2_control* control) {
  // The request is recorded before it is checked, so a refused write also appears in sets.
  sets.push_back(*control);
  for (std::size_t index = 0; index < controls.size(); ++index) {
    if (controls[index].id == control->id) {
      // A value out of range leaves the loop for the error below and changes nothing: a Brightness
      // of 300 is refused and the old value stays. The step is not checked, so a Contrast of 52 is
      // accepted.
      if (control->value < controls[index].minimum || control->value > controls[index].maximum) break;
      values[index] = control->value;
      return 0;
    }
  }
  errno = EINVAL;
  return -1;
}

IUnknown* MakeV4l2Object(FakeV4l2Device& device) {
  IUnknown* object = nullptr;
  CreateAggregatable<V4l2Object>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object), device);
  return object;
}
