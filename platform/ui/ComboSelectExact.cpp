#include "platform/ui/ComboSelectExact.h"

#include <string>

#include "platform/ui/QtText.h"
#include "platform/win32/WideString.h"

int ComboSelectExact(QComboBox* combo, int start, std::u16string_view text) {
  const int count = combo->count();
  const std::u16string wanted(text);
  // A start outside the list searches all of it, as the system's search does.
  const int first = start >= 0 && start < count ? start + 1 : 0;
  for (int i = 0; i < count; ++i) {
    const int index = (first + i) % count;
    if (_wcsicmp(FromQString(combo->itemText(index)).c_str(), wanted.c_str()) == 0) {
      combo->setCurrentIndex(index);
      return combo->currentIndex();
    }
  }
  return -1;
}
