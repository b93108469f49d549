/*
 * Carries codec settings between the child elements of an "advanced" node and the settings
 * records, as text in both directions. The readers pass each child's text to the record's matching
 * Parse method, and the writers add what its Text methods give. Nothing is checked here, so the
 * records alone decide what a text means, and an element name must be the same in reader and
 * writer for a setting to survive saving and loading.
 */
#include "profile/AdvancedSettingsXml.h"

using ryxcommon::XmlNode;

void ReadH264Advanced(const XmlNode& advanced, H264AdvancedSettings& settings) {
  settings.ParseProfile(advanced.GetChildText(u"profile"));
  settings.ParseLevel(advanced.GetChildText(u"level"));
  settings.ParseKeyframeFrequency(advanced.GetChildText(u"keyframe_frequency"));
}

void ReadVp6Advanced(const XmlNode& advanced, VP6AdvancedSettings& settings) {
  settings.ParseKeyframeFrequency(advanced.GetChildText(u"keyframe_frequency"));
  settings.ParseQuality(advanced.GetChildText(u"quality"));
  settings.ParseNoiseReduction(advanced.GetChildText(u"noise_reduction"));
  settings.ParseDatarateWindow(advanced.GetChildText(u"datarate_window"));
  settings.ParseCpuUsage(advanced.GetChildText(u"cpu_usage"));
}

void WriteH264Advanced(XmlNode& advanced, const H264AdvancedSettings& settings) {
  std::u16string profile, level, keyframe;
  settings.ProfileText(profile);
  settings.LevelText(level);
  settings.KeyframeText(keyframe);
  advanced.AddChild(u"profile", profile);
  advanced.AddChild(u"level", level);
  advanced.AddChild(u"keyframe_frequency", keyframe);
}

void WriteVp6Advanced(XmlNode& advanced, const VP6AdvancedSettings& settings) {
  // One string serves all five values, so each Text method must replace its whole content; text
  // left from the previous setting would be written under the next name.
  std::u16string text;
  settings.KeyframeText(text);
  advanced.AddChild(u"keyframe_frequency", text);
  settings.QualityText(text);
  advanced.AddChild(u"quality", text);
  settings.NoiseReductionText(text);
  advanced.AddChild(u"noise_reduction", text);
  settings.DatarateWindowText(text);
  advanced.AddChild(u"datarate_window", text);
  settings.CpuUsageText(text);
  advanced.AddChild(u"cpu_usage", text);
}
