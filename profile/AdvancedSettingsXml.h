#pragma once
// The "advanced" element of profiles and presets: H.264 profile, level and keyframe_frequency, or
// the five VP6 names, as the records' conversions read and write them.
#include "media/framework/XmlNode.h"
#include "profile/H264AdvancedSettings.h"
#include "profile/VP6AdvancedSettings.h"

void ReadH264Advanced(const ryxcommon::XmlNode& advanced, H264AdvancedSettings& settings);
void ReadVp6Advanced(const ryxcommon::XmlNode& advanced, VP6AdvancedSettings& settings);
// Names the records do not know are written as empty texts.
void WriteH264Advanced(ryxcommon::XmlNode& advanced, const H264AdvancedSettings& settings);
void WriteVp6Advanced(ryxcommon::XmlNode& advanced, const VP6AdvancedSettings& settings);
