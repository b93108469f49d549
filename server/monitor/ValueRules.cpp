/*
 * Turns the text of a configuration entry into the state of check boxes and number fields and
 * back. Loading asks SwitchTicked or Ticked; storing writes the off value, the limited number or
 * the cut text. The factory functions build the NumberSwitch that both directions share.
 */
#include "ValueRules.h"

#include <cstdlib>

namespace ValueRules {

namespace {

// The leading decimal number as atoi reads it, 0 when there is none.
long long LeadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

} // namespace

bool SwitchTicked(const std::string& value) { return value != "false"; }

const char* SwitchValue(bool ticked) { return ticked ? "true" : "false"; }

std::string TextValue(const std::string& text) { return text.substr(0, kMaxText); }

void StoreLimitedNumber(ConfigEntry& entry, const std::string& text, const std::string& limit)
{
    // The length is tested first, so longer text takes the limit without being parsed.
    entry.value = text.size() <= 9 && LeadingNumber(text) <= LeadingNumber(limit) ? text : limit;
}

void StorePort(ConfigEntry& entry, const std::string& text) { StoreLimitedNumber(entry, text, kPortLimit); }

bool NumberSwitch::Ticked(const std::string& value) const
{
    // The comparison is by text: "00" counts as on where the off value is "0".
    return value != offValue && !(offAtNumberLimit && value == kNumberLimit);
}

void NumberSwitch::Store(ConfigEntry& entry, bool ticked, const std::string& text) const
{
    if (!ticked)
        entry.value = offValue;
    else if (limit != nullptr)
        StoreLimitedNumber(entry, text, limit);
    else
        entry.value = TextValue(text);
}

// Off value and limit are the same here, so a number above the limit loads as switched off.
NumberSwitch SwitchedNumber(int maximum) { return {kNumberLimit, kNumberLimit, false, 1, maximum}; }

NumberSwitch SwitchedNumberOffAtZero(const char* limit, int maximum) { return {"0", limit, true, 1, maximum}; }

NumberSwitch ZeroSwitchedNumber(int maximum) { return {"0", nullptr, false, 1, maximum}; }

std::string Utf8ToOem(const std::string& text) { return text; }

std::string OemToUtf8(const std::string& text) { return text; }

} // namespace ValueRules
