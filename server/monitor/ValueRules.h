#pragma once
// How the configuration pages show a model's value in their controls and store it back.
#include <string>

#include "ConfigEntry.h"

namespace ValueRules {

// The longest text a control gives back.
constexpr size_t kMaxText = 259;
// The programs read ports into 16 bits: a larger number would come back as another port.
constexpr const char* kPortLimit = "65535";
// The value that switches a number off, and the limit of most numbers.
constexpr const char* kNumberLimit = "268435456";

// Switch: ticked unless the value is exactly "false".
bool SwitchTicked(const std::string& value);
const char* SwitchValue(bool ticked);

// Text: the control's text, cut at kMaxText characters.
std::string TextValue(const std::string& text);

// The Port and Number rules: the text when it has at most 9 characters and its leading decimal
// number (0 when there is none) is not above the leading number of the limit, else the limit.
void StoreLimitedNumber(ConfigEntry& entry, const std::string& text, const std::string& limit);
void StorePort(ConfigEntry& entry, const std::string& text);

// A number that a check box switches on and off.
struct NumberSwitch {
    const char* offValue;    // stored while the check box is clear
    const char* limit;       // the Number rule's limit; null stores the text as typed
    bool offAtNumberLimit;   // kNumberLimit also shows the check box clear
    int minimum, maximum;    // the range of the up-down control

    bool Ticked(const std::string& value) const;
    void Store(ConfigEntry& entry, bool ticked, const std::string& text) const;
};

// The switched numbers of the QRZ pages, off at kNumberLimit, in their ranges.
NumberSwitch SwitchedNumber(int maximum);
// RtmpAcceptInterval and RunNumberOfThreads: off at "0" (and at kNumberLimit).
NumberSwitch SwitchedNumberOffAtZero(const char* limit, int maximum);
// The access-service page's numbers: off at "0", stored as typed.
NumberSwitch ZeroSwitchedNumber(int maximum);

// The media folders between the file (UTF-8) and the combo box: the same bytes here.
std::string Utf8ToOem(const std::string& text);
std::string OemToUtf8(const std::string& text);

} // namespace ValueRules
