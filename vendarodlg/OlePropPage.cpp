/*
 * Hosts one COM property page inside a Qt dialog. The constructor creates the page, gives it a
 * site and its object, and reads its size and title; the page gets a window only later, in
 * OnInitDialog. From then on its values are applied when it reports a change or when the user
 * leaves it. Failed calls during setup and activation become COleException.
 */
#include "vendarodlg/OlePropPage.h"

#include <cstdio>

#include "platform/com/ClassRegistry.h"
#include "platform/com/TaskMemory.h"
#include "platform/ui/WindowHandle.h"
#include "platform/win32/Locale.h"

namespace {

// E_FAIL, for example, gives "COM error 0x80004005".
std::string ExceptionText(HRESULT sc) {
  char text[48];
  std::snprintf(text, sizeof text, "COM error 0x%08X", static_cast<unsigned>(sc));
  return text;
}

void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw COleException(hr);
}

// Template 134: an empty child dialog that the hosted page fills.
const DialogTemplate kPageTemplate{134, u"", 495, 521, u"MS Shell Dlg", 8, WS_CHILD, {}};

}  // namespace

COleException::COleException(HRESULT sc) : std::runtime_error(ExceptionText(sc)), m_sc(sc) {}

COlePropPage::COlePropPage(REFCLSID page, IUnknown* object, QWidget* parent)
    : Dialog(parent), object_(object) {
  Create(kPageTemplate);
  try {
    ThrowIfFailed(CoCreateInstance(page, nullptr, CLSCTX_INPROC, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&page_)));
    ThrowIfFailed(page_->SetPageSite(&site_));
    ThrowIfFailed(page_->SetObjects(1, &object_));
    IMalloc* malloc = nullptr;
    // The page allocates its strings with the task allocator, so they have to be freed through the
    // same one.
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &malloc))) throw COleException(E_FAIL);
    auto* info = static_cast<PROPPAGEINFO*>(malloc->Alloc(sizeof(PROPPAGEINFO)));
    HRESULT hr = E_OUTOFMEMORY;
    if (info) {
      *info = PROPPAGEINFO{};
      info->cb = sizeof(PROPPAGEINFO);
      hr = page_->GetPageInfo(info);
      if (SUCCEEDED(hr)) {
        size_ = info->size;
        if (info->pszTitle) caption_ = info->pszTitle;
      }
      // These run after a failed GetPageInfo too. The structure was cleared beforehand, so strings
      // that were not filled in are null, which Free ignores. The title has been copied to
      // caption_ by now.
      malloc->Free(info->pszTitle);
      malloc->Free(info->pszDocString);
      malloc->Free(info->pszHelpFile);
      malloc->Free(info);
    }
    malloc->Release();
    ThrowIfFailed(hr);
  } catch (const COleException&) {
    // The destructor does not run for an object whose constructor throws, so the page must be
    // released here.
    ReleasePage();
    throw;
  }
}

// Deactivate belongs to a page that went through OnInitDialog, and it has to come before the page
// loses its site.
COlePropPage::~COlePropPage() {
  if (page_ && initialised_) page_->Deactivate();
  ReleasePage();
}

void COlePropPage::ReleasePage() {
  if (!page_) return;
  // The site is a member of this dialog, so the page has to drop its pointer before the dialog
  // goes away.
  page_->SetPageSite(nullptr);
  page_->Release();
  page_ = nullptr;
}

bool COlePropPage::OnInitDialog() {
  initialised_ = true;
  if (page_) {
    const RECT rect{0, 0, width(), height()};
    ThrowIfFailed(page_->Activate(HwndOf(this), &rect, TRUE));
    ThrowIfFailed(page_->Show(SW_SHOW));
  }
  // Tab navigation enters a page's own dialog without a style: the focus walk of the layer takes
  // every descendant that takes Tab focus.
  return true;
}

bool COlePropPage::OnKillActive() {
  if (page_) page_->Apply();
  return true;
}

HRESULT COlePropPage::XPropertySite::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
    *ppv = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COlePropPage::XPropertySite::AddRef() { return ++owner_.references_; }

// Reaching zero deletes nothing, because the site is part of the dialog.
ULONG COlePropPage::XPropertySite::Release() { return --owner_.references_; }

HRESULT COlePropPage::XPropertySite::OnStatusChange(DWORD flags) {
  // A change takes effect as soon as the page reports it, without waiting for OK.
  if ((flags & PROPPAGESTATUS_DIRTY) && owner_.page_) owner_.page_->Apply();
  return S_OK;
}

HRESULT COlePropPage::XPropertySite::GetLocaleID(LCID* locale) {
  if (!locale) return E_POINTER;
  *locale = GetThreadLocale();
  return S_OK;
}

HRESULT COlePropPage::XPropertySite::GetPageContainer(IUnknown**) { return E_NOTIMPL; }

HRESULT COlePropPage::XPropertySite::TranslateAccelerator(LPMSG) { return E_NOTIMPL; }
