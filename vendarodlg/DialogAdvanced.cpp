/*
 * Declares the VP6 options dialog as data and leaves its running to SettingsDialog. The template
 * creates the controls, and the constructor then ties each list to a table of names, a public
 * member and a default position. The control ids join these parts: the same id must stand in the
 * template, the tooltip table and the binding.
 */
#include "vendarodlg/DialogAdvanced.h"

#include "platform/ui/Button.h"
#include "platform/ui/CComboBoxRounded.h"
#include "platform/ui/StaticControls.h"
#include "profile/VP6AdvancedSettings.h"

namespace {
constexpr int kTitle = 1143, kKeyframe = 1122, kQuality = 1123, kNoise = 1124, kDatarate = 1125, kCpu = 1126;

// The title control starts empty because its text goes to the base class together with its id. The
// row labels share IDC_STATIC, since nothing here looks them up, while each list needs an id of
// its own.
const DialogTemplate kTemplate{
    132,
    u"",
    200,
    184,
    u"MS Shell Dlg",
    8,
    0,
    {{&MakeStatic, kTitle, u"", 7, 5, 186, 9, 0},
     {&MakeStatic, IDC_STATIC, u"Keyframe Frequency", 12, 28, 64, 18, 0},
     {&MakeControl<CComboBoxRounded>, kKeyframe, u"", 76, 30, 116, 100, WS_TABSTOP},
     {&MakeStatic, IDC_STATIC, u"Quality", 12, 55, 64, 9, 0},
     {&MakeControl<CComboBoxRounded>, kQuality, u"", 76, 53, 116, 100, WS_TABSTOP},
     {&MakeStatic, IDC_STATIC, u"Noise Reduction", 12, 78, 64, 9, 0},
     {&MakeControl<CComboBoxRounded>, kNoise, u"", 76, 76, 116, 100, WS_TABSTOP},
     {&MakeStatic, IDC_STATIC, u"Datarate Window", 12, 101, 64, 9, 0},
     {&MakeControl<CComboBoxRounded>, kDatarate, u"", 76, 99, 116, 100, WS_TABSTOP},
     {&MakeStatic, IDC_STATIC, u"CPU Usage", 12, 124, 64, 9, 0},
     {&MakeControl<CComboBoxRounded>, kCpu, u"", 76, 122, 116, 100, WS_TABSTOP},
     {&MakeControl<Button>, IDOK, u"OK", 44, 156, 50, 14, WS_TABSTOP},
     {&MakeControl<Button>, IDCANCEL, u"Cancel", 106, 156, 50, 14, WS_TABSTOP}}};

const std::map<int, std::u16string> kToolTips = {{kKeyframe, u"Keyframe Frequency"},
                                                 {kQuality, u"Quality"},
                                                 {kNoise, u"Noise Reduction"},
                                                 {kDatarate, u"Datarate Window"},
                                                 {kCpu, u"CPU Usage"}};
}  // namespace

DialogAdvanced::DialogAdvanced()
    : SettingsDialog(kTemplate, {kTitle, u"Advanced Encoder Settings", DialogFamily::Basic, 25}, kToolTips) {
  // The default positions are asked from a fresh settings object and not written down here, so a
  // changed default in VP6AdvancedSettings reaches the dialog without an edit.
  const VP6AdvancedSettings defaults;
  // Each binding holds the address of a member of this dialog, so the members must keep their
  // place and live as long as the bindings do. The position counts into the names table of the
  // same row, so table and default have to match.
  BindIndexLists({{kKeyframe, KeyframeFrequencyDisplayNames, &m_keyframeFrequency, defaults.GetKeyframeFrequency()},
                  {kQuality, Vp6QualityNames, &m_quality, defaults.GetQuality()},
                  {kNoise, Vp6NoiseReductionNames, &m_noiseReduction, defaults.GetNoiseReduction()},
                  {kDatarate, Vp6DatarateWindowNames, &m_datarateWindow, defaults.GetDatarateWindow()},
                  {kCpu, Vp6CpuUsageNames, &m_cpuUsage, defaults.GetCpuUsage()}});
}
