#pragma once
// A property sheet of the COM property pages of one or more objects (a capture filter and its
// crossbar), sized to the largest page. The sheet owns its pages.
#include <string>
#include <vector>

#include "vendarodlg/OlePropPage.h"
#include "vendarodlg/SheetTabControl.h"

class COlePropSheet : public Dialog {
 public:
  COlePropSheet(const std::u16string& caption, QWidget* parent = nullptr, int first_page = 0);
  ~COlePropSheet() override;

  // Adds a page for each page class the object names that can be created, after those of earlier
  // calls. True when at least one was added for this object. Throws COleException when the
  // object does not name its pages (no ISpecifyPropertyPages).
  bool AddPagesOf(IUnknown* object);

  // Lays out the sheet and shows it modally.
  int DoModal();
  // Sizes the sheet and its pages to the largest page and shows the first page.
  bool OnInitDialog();

  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  COlePropPage* GetPage(int page) const { return pages_.at(page); }
  int GetActiveIndex() const { return tabs_->GetCurSel(); }
  // Leaves the active page (which applies it) and shows another one.
  void SetActivePage(int page);
  SheetTabControl* GetTabControl() const { return tabs_; }

 protected:
  void OnCommand(int id) override;

 private:
  std::vector<COlePropPage*> pages_;
  SheetTabControl* tabs_;
  SIZE page_size_{};
};
