#pragma once
// Text helpers of both encoder programs: replacing, splitting, case-blind keywords, number texts,
// stream names and the metadata keys the encoder fills in itself.
#include <string>
#include <vector>

// Replaces every occurrence of pattern, left to right; inserted text is not searched again.
void ReplaceAll(std::u16string& text, const std::u16string& pattern, const std::u16string& replacement);

// Cuts text at the first character of separator. False, list untouched, when it does not occur;
// otherwise appends every piece (empty ones included) except an empty last one.
bool SplitString(const std::u16string& text, const std::u16string& separator, std::vector<std::u16string>& list);

// The text before the first separator and true; empty and false when there is none.
bool TextBeforeSeparator(std::u16string& out, const std::u16string& text, const std::u16string& separator);

// The "C" locale's rules: only A to Z change case. The comparison of every keyword of profiles,
// presets, option tables and the configuration file.
bool StringEqualsNoCase(const std::u16string& first, const std::u16string& second);
void ToLowerInPlace(std::u16string& text);

// When every character is "-", "." or a digit (an empty text too): the leading integer (clamped to
// the int range) and true. Otherwise false and value untouched.
bool StringToInt(const std::u16string& text, int& value);

// 8-bit text is UTF-8: the one narrowing conversion of the encoder programs.
std::string StringToNarrow(const std::u16string& text);

// (x2 - x1)^2 + (y2 - y1)^2; values beyond the int range stay at its maximum.
int SquaredDistance(int x1, int y1, int x2, int y2);
double SquaredDistanceF(double x1, double y1, double x2, double y2);

// False for \ * < > | or a double quote; a name with one colon, not last, is valid only when the
// text before it equals an allowed prefix ignoring case.
bool IsValidStreamName(const std::u16string& name, const std::vector<std::u16string>& allowedPrefixes);

// True for the 18 metadata keys the encoder writes itself (ignoring case).
bool StandardMetadataKeys(const std::u16string& key);
