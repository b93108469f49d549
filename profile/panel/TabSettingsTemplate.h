#pragma once
// Template 135 of the Encoding Options panel and its string table (the tool tips by control id).
#include <map>
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"

const DialogTemplate& TabSettingsTemplate();
// The string resource of that number; empty when there is none.
std::u16string TabSettingsString(int number);

// The items the template gives a list (before the panel fills any list itself).
struct TemplateComboItems {
  int id;
  std::vector<std::u16string> items;
};
const std::vector<TemplateComboItems>& TabSettingsComboItems();
