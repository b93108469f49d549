/*
 * Converts the H.264 settings between held values and the names in the option tables. Parsing an
 * unknown name overwrites the earlier value with a marker, which the text methods then find no
 * name for.
 */
#include "profile/H264AdvancedSettings.h"

#include "profile/OptionTables.h"

void H264AdvancedSettings::Reset() {
  m_level = 3.1f;
  m_profile = 0;
  m_keyframeFrequency = 4;
}

void H264AdvancedSettings::ProfileText(std::u16string& out) const {
  // The range check keeps the unknown marker 2 from being used as an index.
  if (m_profile == 0 || m_profile == 1) out = H264ProfileNames[std::size_t(m_profile)];
}

void H264AdvancedSettings::LevelText(std::u16string& out) const {
  // The lookup wants an exact float, so a computed level that is slightly off finds no name.
  const std::u16string name = H264LevelName(m_level);
  if (!name.empty()) out = name;
}

void H264AdvancedSettings::KeyframeText(std::u16string& out) const {
  out = NameAt(KeyframeFrequencyNames, m_keyframeFrequency);
}

bool H264AdvancedSettings::ParseProfile(const std::u16string& text) {
  const int index = IndexOfName(H264ProfileNames, text);
  m_profile = index < 0 ? 2 : index;
  return index >= 0;
}

bool H264AdvancedSettings::ParseLevel(const std::u16string& text) {
  m_level = H264LevelValue(text);
  // -1.0 is exact in a float, so the direct comparison is reliable.
  return m_level != -1.0f;
}

bool H264AdvancedSettings::ParseKeyframeFrequency(const std::u16string& text) {
  m_keyframeFrequency = IndexOfName(KeyframeFrequencyNames, text);
  return m_keyframeFrequency >= 0;
}
