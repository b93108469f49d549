/*
 * Collects the property pages of COM objects as tabs of one modal dialog. AddPagesOf creates the
 * pages hidden, DoModal lays out the sheet for the largest of them, and SetActivePage switches
 * between them. A page is activated only when it is first shown, so pages that the user never
 * opens get no window. Page index and tab index are the same number, which holds because both
 * lists grow together in AddPagesOf.
 */
#include "vendarodlg/OlePropSheet.h"

#include <QPushButton>
#include <algorithm>

#include "platform/com/TaskMemory.h"
#include "vendarodlg/DevicePropertyPages.h"

namespace {

// The tab control sits this far from the sheet's top left corner.
constexpr int kTabOrigin = 10;

DialogTemplate SheetTemplate(const std::u16string& caption) {
  return {0,
          caption,
          212,
          188,
          u"MS Shell Dlg",
          8,
          0,
          {{MakeControl<QPushButton>, IDOK, u"OK", 100, 168, 50, 14, WS_TABSTOP | WS_GROUP},
           {MakeControl<QPushButton>, IDCANCEL, u"Cancel", 156, 168, 50, 14, WS_TABSTOP}}};
}

}  // namespace

COlePropSheet::COlePropSheet(const std::u16string& caption, QWidget* parent, int first_page)
    : Dialog(parent), tabs_(new SheetTabControl(this)) {
  // The sheet is where pages are looked up, so our own device pages are registered by then.
  RegisterDevicePropertyPages();
  Create(SheetTemplate(caption));
  tabs_->SetCurSel(first_page);
  tabs_->on_select = [this](int page) { SetActivePage(page); };
}

COlePropSheet::~COlePropSheet() {
  // Qt takes a deleted widget out of its parent's children, so the base destructor does not delete
  // the pages again.
  for (COlePropPage* page : pages_) delete page;
}

bool COlePropSheet::AddPagesOf(IUnknown* object) {
  ISpecifyPropertyPages* specify = nullptr;
  HRESULT hr = object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
  if (FAILED(hr)) throw COleException(hr);
  CAUUID classes{0, nullptr};
  hr = specify->GetPages(&classes);
  // Released before the result is checked, so the throw below leaks no reference.
  specify->Release();
  if (FAILED(hr)) throw COleException(hr);
  int added = 0;
  for (ULONG index = 0; index < classes.cElems; ++index) {
    COlePropPage* page = nullptr;
    try {
      page = new COlePropPage(classes.pElems[index], object, this);
    } catch (const COleException&) {
      // A class that cannot be created is skipped without a tab, and the remaining classes still
      // get their turn.
      continue;
    }
    page->hide();
    pages_.push_back(page);
    tabs_->AddTab(page->Caption());
    ++added;
  }
  // The object allocated the array of class ids, and the caller has to free it.
  CoTaskMemFree(classes.pElems);
  return added > 0;
}

int COlePropSheet::DoModal() {
  // The layout is done once, here, so every AddPagesOf call must come before DoModal.
  OnInitDialog();
  return Dialog::DoModal();
}

bool COlePropSheet::OnInitDialog() {
  // The base shows the first page before the sheet sizes itself.
  const int first = tabs_->GetCurSel();
  if (first >= 0 && first < GetPageCount()) GetPage(first)->OnInitDialog();

  LONG width = 0;
  LONG height = 0;
  for (const COlePropPage* page : pages_) {
    width = std::max(width, page->PageSize().cx);
    height = std::max(height, page->PageSize().cy);
  }
  page_size_ = {width, height};
  // A provisional size. The final height depends on the number of tab rows, which is read only
  // after the tab control has its width.
  resize(width + 30, height + 100);
  for (COlePropPage* page : pages_) {
    if (page->HasWindow()) page->resize(width, height);
  }
  tabs_->setGeometry(kTabOrigin, kTabOrigin, width + 10, height + 24);
  const int rows = tabs_->GetRowCount();
  // For a largest page of 300 by 200 and one tab row, the sheet becomes 330 wide and 276 plus one
  // row height high, with OK centred around x = 165.
  resize(width + 30, height + rows * SheetTabControl::kRowHeight + 76);
  tabs_->resize(width + 10, rows * SheetTabControl::kRowHeight + height);
  if (QWidget* ok = GetDlgItem(IDOK))
    ok->move((width + 30) / 2 - ok->width() / 2, height + rows * SheetTabControl::kRowHeight + 16);
  if (GetPageCount() > 0) SetActivePage(0);
  return true;
}

// The page must exist, since GetPage throws for an index out of range. Choosing the page that is
// already active does not apply it.
void COlePropSheet::SetActivePage(int page) {
  const int active = tabs_->GetCurSel();
  if (active >= 0 && active < GetPageCount() && active != page && GetPage(active)->HasWindow()) {
    GetPage(active)->OnKillActive();
    GetPage(active)->hide();
  }
  COlePropPage* shown = GetPage(page);
  const int rows = tabs_->GetRowCount();
  // Set before OnInitDialog, which passes the dialog's current size to the hosted page.
  shown->setGeometry(tabs_->x() + 5, tabs_->y() + rows * SheetTabControl::kRowHeight, page_size_.cx,
                     page_size_.cy);
  if (!shown->HasWindow()) shown->OnInitDialog();
  shown->show();
  shown->raise();
  tabs_->SetCurSel(page);
}

void COlePropSheet::OnCommand(int id) {
  // OK leaves the active page as a tab change does, so its last values are applied.
  if (id == IDOK) {
    const int active = tabs_->GetCurSel();
    if (active >= 0 && active < GetPageCount() && GetPage(active)->HasWindow()) GetPage(active)->OnKillActive();
  }
  Dialog::OnCommand(id);
}
