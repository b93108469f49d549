#include "vendarodlg/tests/TestPropertyPages.h"

#include <QLineEdit>
#include <array>
#include <utility>

#include "media/framework/PropertyPages.h"
#include "platform/com/ComObjectBase.h"
#include "platform/com/FunctionClassFactory.h"
#include "platform/com/TaskMemory.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WindowHandle.h"

namespace {

std::array<TestPageClass, kTestPageSlots> g_slots;

CLSID SlotClass(int slot) {
  CLSID clsid{0x5e1f0a00u + static_cast<unsigned>(slot), 0x93a1, 0x4c2d, {0x9b, 0x11, 0x70, 0x61, 0x67, 0x65, 0x73, 0x00}};
  return clsid;
}

LPOLESTR TaskText(const std::u16string& text) {
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

// A page with one edit; typing into it makes the page dirty, as a real page tells its site.
class TestPropertyPage final : public ComObjectBase, public IPropertyPage {
 public:
  TestPropertyPage(IUnknown* outer, int slot) : ComObjectBase(outer), slot_(slot) {}
  ~TestPropertyPage() override { delete window_; }
  LV_DELEGATING_UNKNOWN

  HRESULT SetPageSite(IPropertyPageSite* site) override {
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
    if (FAILED(TestPage(slot_).page_info)) return TestPage(slot_).page_info;
    info->pszTitle = TaskText(TestPage(slot_).title);
    info->size = TestPage(slot_).size;
    return S_OK;
  }
  HRESULT SetObjects(ULONG count, IUnknown**) override { return count == 1 ? S_OK : E_INVALIDARG; }
  HRESULT Show(UINT command) override {
    if (!window_) return E_UNEXPECTED;
    window_->setVisible(command == SW_SHOW);
    return S_OK;
  }
  HRESULT Move(const RECT*) override { return E_NOTIMPL; }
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

class PlainObject final : public ComObjectBase {
 public:
  explicit PlainObject(IUnknown* outer) : ComObjectBase(outer) {}
};

}  // namespace

void RegisterTestPages() {
  static const bool registered = [] {
    RegisterSlots(std::make_integer_sequence<int, kTestPageSlots>{});
    return true;
  }();
  (void)registered;
  for (int slot = 0; slot < kTestPageSlots; ++slot) {
    g_slots[slot] = TestPageClass{SlotClass(slot), FromQString(QString("Page %1").arg(slot)), {100, 60}};
  }
}

TestPageClass& TestPage(int slot) { return g_slots.at(slot); }

CLSID UnregisteredPageClass() { return SlotClass(0x7f); }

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
