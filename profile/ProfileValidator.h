#pragma once
// Checks an encoding profile setting by setting before it is used. Strict mode (2) stops at the
// first bad value with a short message; repair mode (3) replaces every bad value, or switches its
// feature off, with a longer message, and goes on. The messages are kept in order, across runs.
#include <string>
#include <vector>

#include "platform/com/HResult.h"
#include "profile/CaptureDeviceServices.h"
#include "profile/EncodingProfile.h"

class ProfileValidator {
 public:
  static constexpr unsigned kStrict = 2;
  static constexpr unsigned kRepair = 3;

  explicit ProfileValidator(EncodingProfile* profile, const CaptureDeviceServices& devices = {})
      : m_profile(profile), m_devices(devices) {}

  // 1 as soon as a check fails (no later check runs), 0 when every check has run.
  int Validate(unsigned mode);
  bool HasMessages() const { return !m_messages.empty(); }
  std::vector<std::u16string> GetMessages() const { return m_messages; }

  // The archive file path with the name tags of output stream index (from 0) replaced.
  std::u16string ExpandFileNameTemplate(int index) const;

  // True when the text is NOT acceptable: empty, or (strict) anything but digits and one inner
  // "."; isDecimal when the part after the "." holds other than zeros.
  static bool IsNumberText(const std::u16string& text, bool& isDecimal, bool strict);
  // The same with one leading "-" allowed, which sets isNegative (never cleared here).
  static bool IsSignedNumberText(const std::u16string& text, bool& isNegative, bool& isDecimal, bool strict);
  // The part before the first ".".
  static std::u16string TruncateDecimal(const std::u16string& text);
  // True when the zoom text is NOT acceptable: empty, not ending in "%", or a number before the
  // "%" that the strict number test rejects (which also reports a decimal).
  static bool IsZoomText(const std::u16string& text, bool& isDecimal);
  // True when the number before the "%" is from 25 to 400.
  static bool IsZoomInRange(const std::u16string& text);

 private:
  // The outcome of a setting's text test.
  enum class TextResult { kAccepted, kRepaired, kFailed };

  void AddMessage(const std::u16string& text);
  bool Repairing() const { return m_mode == kRepair; }
  // Appends the message and fails.
  HRESULT Fail(const std::u16string& message);
  // The shape of a check on one number text: the text test (unacceptable: strict fails with
  // unacceptableShort, repair writes defaultValue with unacceptableLong) and, unless repaired, the
  // decimal step (strict fails with decimalShort, repair cuts the text and appends decimalLong and
  // the cut text).
  TextResult TextStep(std::u16string& value, bool& isDecimal, const std::u16string& unacceptableShort,
                      const std::u16string& unacceptableLong, const std::u16string& defaultValue);
  HRESULT DecimalStep(std::u16string& value, bool isDecimal, const std::u16string& decimalShort,
                      const std::u16string& decimalLong);
  // Both steps, for a setting whose texts are fixed.
  struct NumberTexts {
    const char16_t* unacceptableShort;
    const char16_t* unacceptableLong;
    const char16_t* defaultValue;
    const char16_t* decimalShort;
    const char16_t* decimalLong;
  };
  TextResult NumberSteps(std::u16string& value, const NumberTexts& texts);

  void CheckOldRoot();

  // Capture: devices, size and rate against the device, crossbars, audio input, timecode.
  struct DeviceTexts;
  struct BoundedTexts;
  HRESULT CheckDevice(std::u16string& device, bool& enabled, bool (*name)(int, std::u16string&),
                      bool (*present)(std::u16string&), const DeviceTexts& texts);
  HRESULT CheckVideoDevice();
  HRESULT CheckAudioDevice();
  HRESULT CheckCaptureSize();
  HRESULT CheckFrameRate();
  HRESULT CheckVideoCrossbar();
  HRESULT CheckAudioCrossbar();
  HRESULT CheckAudioChannels();
  HRESULT CheckSampleRate();
  HRESULT CheckAudioVolume();
  HRESULT CheckTimecode();
  HRESULT CheckDeviceTimecode();
  HRESULT CheckBurnInPosition();
  HRESULT CheckBounded(std::u16string& value, const BoundedTexts& texts);

  // Video encoding.
  HRESULT CheckVideoFormat();
  HRESULT CheckCrop();
  HRESULT CheckAdvancedSettings();
  HRESULT CheckVideoBitrates();
  HRESULT CheckOutputSizes();
  HRESULT CheckH264Level();
  HRESULT CheckDeinterlace();
  HRESULT CheckAutoAdjust();
  HRESULT CheckMinVideoBitrate();
  static int MacroblocksPerFrame(int width, int height);
  static float FindH264Level(int key, int macroblocksPerFrame, int macroblocksPerSecond, int bitrate);

  // Audio encoding.
  HRESULT CheckAudioFormat();
  HRESULT CheckAudioFormatForVideo();
  HRESULT CheckAudioBitrate();

  // Run settings, live output, preview and log.
  HRESULT CheckRestartInterval();
  HRESULT CheckReconnect();
  HRESULT CheckMetadata();
  HRESULT CheckRtmpOutput();
  HRESULT CheckInputZoom();
  HRESULT CheckOutputZoom();
  HRESULT CheckZoom(std::u16string& zoom, const std::u16string& name);
  HRESULT CheckLog();

  // Archive file.
  HRESULT CheckFileOutput();
  HRESULT CheckFileLimits();
  HRESULT CheckLimitBySize();
  HRESULT CheckLimitByDuration();
  // Writes the container's default file name, with text + the quoted name (or sample.flv's own
  // tail) as the message.
  void UseDefaultFileName(const std::u16string& f4vText, const std::u16string& flvText);

  // The user's video folder, created when missing; empty when it cannot be found.
  static std::u16string VideoFolder();

  // The values written for switched-off sections.
  void ResetVideo();
  void ResetCrop();
  void ResetAutoAdjust();
  void ResetAudio();
  void ResetTimecode();
  void ResetDeviceTimecode();
  void ResetBurnIn();
  void ResetRtmpOutput();
  void ResetFileOutput();
  void ResetLimitBySize();
  void ResetLimitByDuration();
  void ResetLog();

  // F4V, FLV or neither, from the video format, else the audio format.
  enum class Container { kNeither, kFlv, kF4v };
  Container OutputContainer() const;

  EncodingProfile* m_profile;
  CaptureDeviceServices m_devices;
  unsigned m_mode = kStrict;
  std::vector<std::u16string> m_messages;
};
