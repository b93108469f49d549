/*
 * Keeps the VP6 encoder choices as indices into the shared name tables and converts them to and
 * from text. The tables' order therefore gives the stored numbers their meaning.
 */
#include "profile/VP6AdvancedSettings.h"

#include "profile/OptionTables.h"

namespace {

// The index is written even when no name matches. A failed parse thus loses the earlier choice and
// leaves a negative index, which CheckAdvancedSettings later reports or repairs.
bool Parse(NameTable table, const std::u16string& text, int& index) {
  index = IndexOfName(table, text);
  return index >= 0;
}

}  // namespace

// These indices match the repairs in CheckAdvancedSettings and must stay inside their tables.
void VP6AdvancedSettings::Reset() {
  m_keyframeFrequency = 4;
  m_quality = 2;
  m_noiseReduction = 0;
  m_datarateWindow = 2;
  m_cpuUsage = 3;
}

void VP6AdvancedSettings::KeyframeText(std::u16string& out) const { out = NameAt(KeyframeFrequencyNames, m_keyframeFrequency); }
void VP6AdvancedSettings::QualityText(std::u16string& out) const { out = NameAt(Vp6QualityNames, m_quality); }
void VP6AdvancedSettings::NoiseReductionText(std::u16string& out) const {
  out = NameAt(Vp6NoiseReductionNames, m_noiseReduction);
}
void VP6AdvancedSettings::DatarateWindowText(std::u16string& out) const {
  out = NameAt(Vp6DatarateWindowNames, m_datarateWindow);
}
void VP6AdvancedSettings::CpuUsageText(std::u16string& out) const { out = NameAt(Vp6CpuUsageNames, m_cpuUsage); }

bool VP6AdvancedSettings::ParseKeyframeFrequency(const std::u16string& text) {
  return Parse(KeyframeFrequencyNames, text, m_keyframeFrequency);
}
bool VP6AdvancedSettings::ParseQuality(const std::u16string& text) { return Parse(Vp6QualityNames, text, m_quality); }
bool VP6AdvancedSettings::ParseNoiseReduction(const std::u16string& text) {
  return Parse(Vp6NoiseReductionNames, text, m_noiseReduction);
}
bool VP6AdvancedSettings::ParseDatarateWindow(const std::u16string& text) {
  return Parse(Vp6DatarateWindowNames, text, m_datarateWindow);
}
bool VP6AdvancedSettings::ParseCpuUsage(const std::u16string& text) { return Parse(Vp6CpuUsageNames, text, m_cpuUsage); }
