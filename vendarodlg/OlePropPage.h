#pragma once
// One COM property page hosted in an empty child dialog of the property sheet; the dialog is the
// page's site.
#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/dshow/ConfigInterfaces.h"
#include "platform/ui/Dialog.h"

// A failed COM call while building or showing a page, with its HRESULT.
class COleException : public std::runtime_error {
 public:
  explicit COleException(HRESULT sc);
  const HRESULT m_sc;
};

class COlePropPage : public Dialog {
 public:
  // Creates the page object of `page` for `object` (not referenced by the page) and asks its
  // size and title. Throws COleException when the page cannot be created or set up.
  COlePropPage(REFCLSID page, IUnknown* object, QWidget* parent = nullptr);
  ~COlePropPage() override;

  // Activates the hosted page inside this dialog and shows it; throws when either fails.
  bool OnInitDialog();
  // Applies the hosted page's values before the user leaves it.
  bool OnKillActive();

  bool HasWindow() const { return initialised_; }
  SIZE PageSize() const { return size_; }
  const std::u16string& Caption() const { return caption_; }

 private:
  class XPropertySite final : public IPropertyPageSite {
   public:
    explicit XPropertySite(COlePropPage& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT OnStatusChange(DWORD flags) override;
    HRESULT GetLocaleID(LCID* locale) override;
    HRESULT GetPageContainer(IUnknown** container) override;
    HRESULT TranslateAccelerator(LPMSG msg) override;

   private:
    COlePropPage& owner_;
  };

  void ReleasePage();

  IPropertyPage* page_ = nullptr;
  IUnknown* object_;
  SIZE size_{};
  std::u16string caption_;
  bool initialised_ = false;
  // The site's references; the sheet owns the page, so they do not keep it alive.
  std::atomic<ULONG> references_{0};
  XPropertySite site_{*this};
};
