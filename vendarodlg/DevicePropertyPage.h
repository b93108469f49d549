#pragma once
// The base of our own property pages for the capture devices: the COM side of IPropertyPage
// (site, object, page information, activation) around a page widget that a derived page fills.
// The page keeps a reference on its object from SetObjects until SetObjects(0) or its end.
#include <QWidget>
#include <string>

#include "platform/com/ComObjectBase.h"
#include "platform/dshow/ConfigInterfaces.h"

class DevicePropertyPage : public ComObjectBase, public IPropertyPage {
 public:
  LV_DELEGATING_UNKNOWN

  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  // One object, which must offer the device's interface (E_NOINTERFACE otherwise).
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Show(UINT command) override;
  HRESULT Move(const RECT* rect) override;
  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
  // Writes the changed values to the device; E_FAIL when the device refused one of them.
  HRESULT Apply() override;
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(LPMSG) override { return E_NOTIMPL; }

 protected:
  DevicePropertyPage(IUnknown* outer, std::u16string title);
  ~DevicePropertyPage() override;
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Takes the device's interface from the object (false without it) and reads its values.
  virtual bool Bind(IUnknown* object) = 0;
  virtual void Unbind() = 0;
  // The rows Bind found, and what the page says when there are none.
  virtual int RowCount() const = 0;
  virtual QString NoRowsText() const = 0;
  // Puts the controls of every row on the page window (PageLabelRect, PageControlRect).
  virtual void FillRows(QWidget* window) = 0;
  // Writes the values changed since the last write; false when the device refused one.
  virtual bool WriteChanges() = 0;

  // A control of the page was changed by the user: the site hears that the page is dirty.
  void MarkDirty();

 private:
  const std::u16string title_;
  IPropertyPageSite* site_ = nullptr;
  IUnknown* object_ = nullptr;
  QWidget* window_ = nullptr;
  bool dirty_ = false;
};

// One row of a device page: the label's and the control's places for row `row`.
QRect PageLabelRect(int row);
QRect PageControlRect(int row);
