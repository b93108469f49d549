/*
 * Moves values between the model and a page's controls by way of the binding table: the key finds
 * the entry, the entry names the controls and the rule picks the conversion. OnInit has to run
 * before loading, saving or clicks, because it stores the controls pointer they all go through.
 * Number fields and free spins share one list, searched by check box id for clicks and by up-down
 * id for arrows.
 */
#include "PageSettings.h"

#include "MonitorStrings.h"

using Rule = PageSettings::Binding::Rule;

void PageSettings::OnInit(PageControls& controls)
{
    m_controls = &controls;
    m_fields.clear();
    for (const Binding& binding : Bindings()) {
        const ConfigEntry* entry = m_model.Find(binding.key);
        if (binding.rule != Rule::kNumber || entry == nullptr) continue;
        m_fields.emplace_back().Setup(controls, entry->checkControl, entry->valueControl, entry->spinControl,
                                      binding.number.minimum, binding.number.maximum);
    }
    for (const FreeSpin& spin : FreeSpins())
        m_fields.emplace_back().Setup(controls, ConfigEntry::kNoControl, spin.edit, spin.spin, spin.minimum,
                                      spin.maximum);
    // Comes last because loading a number looks up its SpinField to enable it, and this call is
    // virtual, so a page's own Load runs.
    Load();
}

bool PageSettings::Load()
{
    for (const Binding& binding : Bindings())
        if (const ConfigEntry* entry = m_model.Find(binding.key); entry != nullptr && !entry->value.empty())
            LoadBinding(binding, *entry);
    // Runs after all the bindings, since a page's rules read the ticks they have just set.
    UpdateEnabling();
    return true;
}

// Unlike Load, this does not skip empty values: each bound key that the model knows is overwritten
// from its controls.
bool PageSettings::Save(std::string&)
{
    for (const Binding& binding : Bindings())
        if (ConfigEntry* entry = m_model.Find(binding.key)) SaveBinding(binding, *entry);
    return true;
}

void PageSettings::LoadBinding(const Binding& binding, const ConfigEntry& entry)
{
    switch (binding.rule) {
    case Rule::kSwitch:
        m_controls->SetChecked(entry.valueControl, ValueRules::SwitchTicked(entry.value));
        break;
    case Rule::kText:
    case Rule::kPort:
        m_controls->SetText(entry.valueControl, entry.value);
        break;
    case Rule::kNumber:
        m_controls->SetText(entry.valueControl, entry.value);
        if (SpinField* field = FieldOf(entry.spinControl, true)) field->Enable(binding.number.Ticked(entry.value));
        break;
    }
}

void PageSettings::SaveBinding(const Binding& binding, ConfigEntry& entry)
{
    const std::string text = m_controls->GetText(entry.valueControl);
    switch (binding.rule) {
    case Rule::kSwitch:
        entry.value = ValueRules::SwitchValue(m_controls->IsChecked(entry.valueControl));
        break;
    case Rule::kText:
        entry.value = ValueRules::TextValue(text);
        break;
    case Rule::kPort:
        ValueRules::StorePort(entry, text);
        break;
    case Rule::kNumber:
        binding.number.Store(entry, m_controls->IsChecked(entry.checkControl), text);
        break;
    }
}

void PageSettings::OnCommand(int id)
{
    if (SpinField* field = FieldOf(id, false)) field->Enable(m_controls->IsChecked(id));
    UpdateEnabling();
}

void PageSettings::OnArrow(int spinId)
{
    if (SpinField* field = FieldOf(spinId, true)) field->OnArrow();
}

SpinField* PageSettings::FieldOf(int controlId, bool bySpin)
{
    for (SpinField& field : m_fields)
        if ((bySpin ? field.SpinId() : field.CheckId()) == controlId) return &field;
    return nullptr;
}

std::vector<std::pair<int, std::string>> PageSettings::ToolTips() const
{
    std::vector<std::pair<int, std::string>> tips;
    // Labels and group boxes have id -1; without the test they would look up the string just
    // before IDS_TOOLTIP.
    for (const PageControl& control : Layout().controls)
        if (const char* tip = control.id > 0 ? MonitorString(IDS_TOOLTIP + control.id) : ""; tip[0] != '\0')
            tips.emplace_back(control.id, tip);
    return tips;
}
