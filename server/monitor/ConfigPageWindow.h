#pragma once
// The window of one configuration page: a child dialog made from the page's template, with
// the control ids as object names, its tool tips, and the page's rules over its controls.
#include <string>
#include <vector>

#include "DialogBase.h"
#include "PageControls.h"
#include "PageSettings.h"

class ConfigPageWindow : public DialogBase, public PageControls {
    Q_OBJECT

public:
    // Sent to a page to load its controls from the model again.
    static constexpr uint32_t kReload = 1027;

    ConfigPageWindow(PageSettings& settings, QWidget* sheet);
    PageSettings& Settings() { return m_settings; }

    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    std::string GetText(int id) const override;
    void SetText(int id, const std::string& text) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsEnabled(int id) const override;
    void Enable(int id, bool on) override;
    void SetSpinRange(int id, int lower, int upper) override;
    int GetSpinPos(int id) const override;
    void SetSpinPos(int id, int position) override;
    std::vector<std::string> GetItems(int id) const override;
    void SetItems(int id, const std::vector<std::string>& items) override;

protected:
    void OnCommand(int id) override;

private:
    QWidget* Control(int id) const;

    PageSettings& m_settings;
};
