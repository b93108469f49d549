#pragma once
// What a configuration page's rules see of its window: the controls by id. The window code
// hands over the real controls; the tests a table of their own. An IP address control gives
// "0.0.0.0" while it is empty.
#include <string>
#include <vector>

class PageControls {
public:
    virtual ~PageControls() = default;

    virtual std::string GetText(int id) const = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void Enable(int id, bool on) = 0;

    // Up-down controls.
    virtual void SetSpinRange(int id, int lower, int upper) = 0;
    virtual int GetSpinPos(int id) const = 0;
    virtual void SetSpinPos(int id, int position) = 0;

    // The items of a combo box; setting them selects the first.
    virtual std::vector<std::string> GetItems(int id) const = 0;
    virtual void SetItems(int id, const std::vector<std::string>& items) = 0;
};
