#pragma once
// The H.264 advanced settings: the level (1b held as 1.6, -1.0 for an unknown name), the profile
// index (0 Baseline, 1 Main, 2 unknown) and the key-frame frequency index (-1 unknown).
#include <string>

class H264AdvancedSettings {
 public:
  H264AdvancedSettings() { Reset(); }
  // Level 3.1, Baseline, "5 Seconds".
  void Reset();

  float GetLevel() const { return m_level; }
  int GetProfile() const { return m_profile; }
  int GetKeyframeFrequency() const { return m_keyframeFrequency; }
  void SetLevel(float level) { m_level = level; }
  void SetProfile(int index) { m_profile = index; }
  void SetKeyframeFrequency(int index) { m_keyframeFrequency = index; }

  // "Baseline" or "Main"; any other index leaves out as it was.
  void ProfileText(std::u16string& out) const;
  // The name whose level value equals the held level exactly; none leaves out as it was.
  void LevelText(std::u16string& out) const;
  // The key-frame name at the held index; an empty text outside the table.
  void KeyframeText(std::u16string& out) const;

  // Unknown names store 2, -1.0 and -1 and return false.
  bool ParseProfile(const std::u16string& text);
  bool ParseLevel(const std::u16string& text);
  bool ParseKeyframeFrequency(const std::u16string& text);

 private:
  float m_level;
  int m_profile;
  int m_keyframeFrequency;
};
