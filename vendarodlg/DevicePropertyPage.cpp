/*
 * Runs the COM side of a property page and leaves the device work to virtual calls. SetObjects
 * must succeed first: Bind reads the object, and Activate, which refuses a page without one,
 * builds a QWidget inside the host's window and has FillRows put in the rows. Show and Move act on
 * that widget until Deactivate deletes it. A derived page reports edits through MarkDirty, and
 * only a dirty page makes Apply call WriteChanges.
 */
#include "vendarodlg/DevicePropertyPage.h"

#include <QLabel>
#include <algorithm>

#include "platform/com/TaskMemory.h"
#include "platform/ui/WindowHandle.h"

namespace {

constexpr int kWidth = 420, kMargin = 10, kRowHeight = 26, kLabelWidth = 200;

}  // namespace

QRect PageLabelRect(int row) { return {kMargin, kMargin + row * kRowHeight + 4, kLabelWidth, 16}; }

// The control takes the width the label leaves: x is 10 + 200 + 8 = 218 and the width 420 - 200 -
// 20 - 8 = 192, so it ends at 410, one margin short of the page width.
QRect PageControlRect(int row) {
  return {kMargin + kLabelWidth + 8, kMargin + row * kRowHeight, kWidth - kLabelWidth - 2 * kMargin - 8, 22};
}

DevicePropertyPage::DevicePropertyPage(IUnknown* outer, std::u16string title)
    : ComObjectBase(outer), title_(std::move(title)) {}

DevicePropertyPage::~DevicePropertyPage() {
  delete window_;
  if (object_) object_->Release();
  if (site_) site_->Release();
}

HRESULT DevicePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DevicePropertyPage::SetPageSite(IPropertyPageSite* site) {
  // The new site is referenced before the old one is released, so passing the same site again
  // cannot drop its last reference in between.
  if (site) site->AddRef();
  if (site_) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT DevicePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (object_) {
    Unbind();
    object_->Release();
    object_ = nullptr;
  }
  if (count == 0) return S_OK;
  if (count != 1 || !objects || !objects[0]) return E_INVALIDARG;
  // The reference is taken only once Bind has accepted, so a refusal leaves the page without an
  // object and with nothing to release.
  if (!Bind(objects[0])) return E_NOINTERFACE;
  object_ = objects[0];
  object_->AddRef();
  return S_OK;
}

HRESULT DevicePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  if (info->cb != sizeof(PROPPAGEINFO)) return E_INVALIDARG;
  info->pszTitle = CoTaskMemText(title_);
  if (!info->pszTitle) return E_OUTOFMEMORY;
  // Three rows give a height of 20 + 3 * 26 = 98; without rows the page still gets room for one,
  // 46, where Activate puts the NoRowsText label.
  info->size = {kWidth, 2 * kMargin + std::max(RowCount(), 1) * kRowHeight};
  return S_OK;
}

HRESULT DevicePropertyPage::Activate(HWND parent, const RECT* rect, BOOL) {
  if (!parent || !rect) return E_POINTER;
  if (!object_) return E_UNEXPECTED;
  delete window_;
  window_ = new QWidget(WidgetOf(parent));
  window_->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  if (RowCount() > 0) {
    FillRows(window_);
  } else {
    auto* none = new QLabel(NoRowsText(), window_);
    none->setGeometry(PageLabelRect(0).united(PageControlRect(0)));
  }
  return S_OK;
}

HRESULT DevicePropertyPage::Deactivate() {
  delete window_;
  window_ = nullptr;
  return S_OK;
}

HRESULT DevicePropertyPage::Show(UINT command) {
  if (!window_) return E_UNEXPECTED;
  window_->setVisible(command != SW_HIDE);
  return S_OK;
}

HRESULT DevicePropertyPage::Move(const RECT* rect) {
  if (!rect) return E_POINTER;
  if (!window_) return E_UNEXPECTED;
  window_->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return S_OK;
}

HRESULT DevicePropertyPage::Apply() {
  if (!dirty_) return S_OK;
  dirty_ = false;
  return WriteChanges() ? S_OK : E_FAIL;
}

void DevicePropertyPage::MarkDirty() {
  dirty_ = true;
  if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
