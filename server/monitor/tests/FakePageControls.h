#pragma once
// The controls of one page template as a table, for the page rules without a window: each
// control keeps its text, check, enabled state, up-down range and position and combo items.
// A control the template does not have is a test failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "PageControls.h"
#include "PageLayout.h"

namespace MonitorTest {

class FakePageControls : public PageControls {
public:
    struct Control {
        ControlKind kind{};
        std::string text;
        bool checked = false;
        bool enabled = true;
        int lower = 0, upper = 100, position = 0;
        std::vector<std::string> items;
    };

    explicit FakePageControls(const PageLayout& layout)
    {
        for (const PageControl& control : layout.controls) {
            if (control.id == PageControl::kStatic) continue;
            Control& state = m_controls[control.id];
            state.kind = control.kind;
            state.text = control.text;
            state.enabled = !control.disabled;
        }
    }

    Control& At(int id)
    {
        auto found = m_controls.find(id);
        if (found != m_controls.end()) return found->second;
        ADD_FAILURE() << "the page has no control " << id;
        return m_missing;
    }
    const Control& At(int id) const { return const_cast<FakePageControls*>(this)->At(id); }

    std::string GetText(int id) const override
    {
        const Control& control = At(id);
        return control.kind == ControlKind::kIpAddress && control.text.empty() ? "0.0.0.0" : control.text;
    }
    void SetText(int id, const std::string& text) override { At(id).text = text; }
    bool IsChecked(int id) const override { return At(id).checked; }
    void SetChecked(int id, bool checked) override { At(id).checked = checked; }
    bool IsEnabled(int id) const override { return At(id).enabled; }
    void Enable(int id, bool on) override { At(id).enabled = on; }
    void SetSpinRange(int id, int lower, int upper) override
    {
        At(id).lower = lower;
        At(id).upper = upper;
    }
    int GetSpinPos(int id) const override { return At(id).position; }
    // The position stays in the range, as the up-down control keeps it.
    void SetSpinPos(int id, int position) override
    {
        Control& control = At(id);
        control.position = std::clamp(position, control.lower, control.upper);
    }
    std::vector<std::string> GetItems(int id) const override { return At(id).items; }
    void SetItems(int id, const std::vector<std::string>& items) override { At(id).items = items; }

    // What the operator does: a click toggles a check box (a radio button is chosen) and the
    // page hears of it.
    template <class Page>
    void Click(Page& page, int id)
    {
        Control& control = At(id);
        control.checked = control.kind == ControlKind::kRadio ? true : !control.checked;
        page.OnCommand(id);
    }

private:
    std::map<int, Control> m_controls;
    Control m_missing;
};

} // namespace MonitorTest
