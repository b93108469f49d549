/*
 * Declares the H.264 options dialog as a template, a tooltip table and three list bindings, with
 * the exchange itself left to SettingsDialog. The control ids tie the three together, and the
 * bindings point at the public members that the caller sets and reads.
 */
#include "vendarodlg/DialogAdvancedH264.h"

#include "platform/ui/Button.h"
#include "platform/ui/CComboBoxRounded.h"
#include "platform/ui/StaticControls.h"

namespace {
constexpr int kTitle = 1143, kProfile = 1175, kLevel = 1176, kKeyframe = 1251, kKeyframeLabel = 1252;

const DialogTemplate kTemplate{
    255,
    u"",
    173,
    171,
    u"MS Shell Dlg",
    8,
    0,
    {{&MakeStatic, kTitle, u"", 7, 5, 159, 9, 0},
     {&MakeStatic, IDC_STATIC, u"Profile", 12, 37, 66, 9, 0},
     {&MakeControl<CComboBoxRounded>, kProfile, u"", 80, 35, 80, 60, WS_TABSTOP},
     {&MakeStatic, IDC_STATIC, u"Level", 12, 67, 66, 9, 0},
     {&MakeControl<CComboBoxRounded>, kLevel, u"", 80, 65, 80, 120, WS_TABSTOP},
     {&MakeStatic, kKeyframeLabel, u"Keyframe Frequency", 12, 93, 66, 18, 0},
     {&MakeControl<CComboBoxRounded>, kKeyframe, u"", 80, 95, 80, 100, WS_TABSTOP},
     {&MakeControl<Button>, IDOK, u"OK", 30, 143, 50, 14, WS_TABSTOP},
     {&MakeControl<Button>, IDCANCEL, u"Cancel", 92, 143, 50, 14, WS_TABSTOP}}};

const std::map<int, std::u16string> kToolTips = {
    {kProfile, u"Profile"}, {kLevel, u"Level"}, {kKeyframe, u"KeyFrame Frequency"}};
}  // namespace

DialogAdvancedH264::DialogAdvancedH264()
    : SettingsDialog(kTemplate, {kTitle, u"Advanced Encoder Settings", DialogFamily::Basic, 25}, kToolTips) {
  // The defaults are positions and not values: level 8 means "3.0" only while that name is the
  // ninth in H264LevelNames. Inserting or reordering names in a table therefore calls for new
  // constants in the header, and changes what a position kept by a caller selects.
  BindIndexLists({{kProfile, H264ProfileNames, &m_profile, kDefaultProfile},
                  {kLevel, H264LevelNames, &m_level, kDefaultLevel},
                  {kKeyframe, KeyframeFrequencyDisplayNames, &m_keyframeFrequency, kDefaultKeyframeFrequency}});
}
