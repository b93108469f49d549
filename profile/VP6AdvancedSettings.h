#pragma once
// The VP6 advanced settings: indexes into the VP6 option tables, -1 for a name that matched none.
#include <string>

class VP6AdvancedSettings {
 public:
  VP6AdvancedSettings() { Reset(); }
  // "5 Seconds", "Good Quality - Good Framerate", "None", "Medium", "Dedicated".
  void Reset();

  int GetKeyframeFrequency() const { return m_keyframeFrequency; }
  int GetQuality() const { return m_quality; }
  int GetNoiseReduction() const { return m_noiseReduction; }
  int GetDatarateWindow() const { return m_datarateWindow; }
  int GetCpuUsage() const { return m_cpuUsage; }
  void SetKeyframeFrequency(int index) { m_keyframeFrequency = index; }
  void SetQuality(int index) { m_quality = index; }
  void SetNoiseReduction(int index) { m_noiseReduction = index; }
  void SetDatarateWindow(int index) { m_datarateWindow = index; }
  void SetCpuUsage(int index) { m_cpuUsage = index; }

  // The name at the held index; an empty text for an index outside the table.
  void KeyframeText(std::u16string& out) const;
  void QualityText(std::u16string& out) const;
  void NoiseReductionText(std::u16string& out) const;
  void DatarateWindowText(std::u16string& out) const;
  void CpuUsageText(std::u16string& out) const;

  // The index of the first name equal to text ignoring case and true; -1 and false for none.
  bool ParseKeyframeFrequency(const std::u16string& text);
  bool ParseQuality(const std::u16string& text);
  bool ParseNoiseReduction(const std::u16string& text);
  bool ParseDatarateWindow(const std::u16string& text);
  bool ParseCpuUsage(const std::u16string& text);

 private:
  int m_keyframeFrequency;
  int m_quality;
  int m_noiseReduction;
  int m_datarateWindow;
  int m_cpuUsage;
};
