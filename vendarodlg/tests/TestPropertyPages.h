#pragma once
// Property page classes and objects for the sheet's tests and pictures: page classes registered
// in the class registry by slot, each with its title, reported size and a count of Apply calls,
// and objects that name a list of page classes.
#include <string>
#include <vector>

#include "platform/dshow/ConfigInterfaces.h"

struct TestPageClass {
  CLSID clsid;
  std::u16string title;
  SIZE size;
  HRESULT page_info = S_OK;  // what GetPageInfo answers
  int applies = 0;
  IPropertyPageSite* site = nullptr;  // while the page has one
};

constexpr int kTestPageSlots = 12;
// Registers every slot's class (once per process) and resets the slots: title "Page i", 100 x
// 60 pixels, no Apply calls.
void RegisterTestPages();
TestPageClass& TestPage(int slot);
// A CLSID that nothing registers.
CLSID UnregisteredPageClass();

// An object that names the page classes; the caller owns the reference.
IUnknown* MakePagesObject(const std::vector<CLSID>& pages);
// An object without ISpecifyPropertyPages.
IUnknown* MakePlainObject();
