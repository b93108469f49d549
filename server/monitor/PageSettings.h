#pragma once
// The rules of one configuration page, apart from the toolkit: which key each control edits and
// by which rule, the enabling rules, the number fields' arrows, loading the model's values into
// the controls and saving them back. The page window hands over its controls.
#include <string>
#include <utility>
#include <vector>

#include "ConfigModel.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "SpinField.h"
#include "ValueRules.h"

class PageSettings {
public:
    // A key of the model and the rule by which its controls (the entry's ids) show and store it.
    struct Binding {
        enum class Rule { kSwitch, kText, kPort, kNumber };
        const char* key;
        Rule rule;
        ValueRules::NumberSwitch number{}; // kNumber only
    };
    // An up-down field that no entry names (the page switches it).
    struct FreeSpin {
        int edit, spin, minimum, maximum;
    };

    PageSettings(ConfigModel& model, const char* name, PageLayout layout, std::vector<Binding> bindings)
        : m_model(model), m_name(name), m_layout(std::move(layout)), m_bindings(std::move(bindings))
    {
    }
    virtual ~PageSettings() = default;
    PageSettings(const PageSettings&) = delete;
    PageSettings& operator=(const PageSettings&) = delete;

    // The class name of the page, the name of its tab entry.
    const char* Name() const { return m_name; }
    ConfigModel& Model() { return m_model; }
    const PageLayout& Layout() const { return m_layout; }
    const std::vector<Binding>& Bindings() const { return m_bindings; }

    // The window was made: the number fields, then the load.
    void OnInit(PageControls& controls);
    // Shows the model's values; a value that is empty leaves its controls as they are.
    virtual bool Load();
    // Writes the controls into the model; false, with the reason, stops the sheet's Apply.
    virtual bool Save(std::string& error);
    // A click on a control of the page.
    virtual void OnCommand(int id);
    // The up-down control's arrow was released.
    void OnArrow(int spinId);
    // The tips of the page's controls, by id.
    std::vector<std::pair<int, std::string>> ToolTips() const;

protected:
    virtual std::vector<FreeSpin> FreeSpins() const { return {}; }
    // The page's own enabling rules, after a load and after every click.
    virtual void UpdateEnabling() {}
    PageControls& Controls() { return *m_controls; }
    ConfigEntry* Entry(const char* key) { return m_model.Find(key); }

private:
    void LoadBinding(const Binding& binding, const ConfigEntry& entry);
    void SaveBinding(const Binding& binding, ConfigEntry& entry);
    SpinField* FieldOf(int controlId, bool bySpin);

    ConfigModel& m_model;
    const char* m_name;
    PageLayout m_layout;
    std::vector<Binding> m_bindings;
    PageControls* m_controls = nullptr;
    std::vector<SpinField> m_fields;
};
