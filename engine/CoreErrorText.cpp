/*
 * Turns an engine result code into the title and message shown to the user. ErrorTextFor first
 * answers the codes that need no text, then searches a table of constant texts, and passes what is
 * left to FormattedText, which builds texts from the caller's untyped arguments or ends in a
 * general unknown-error text. Nothing is kept between calls, and the code alone decides how each
 * argument pointer is read.
 */
#include "engine/CoreErrorText.h"

#include <array>

#include "platform/win32/WideFormat.h"

namespace {

// Holds pointers to string literals, so the table can be constexpr; the strings are copied into a
// CoreErrorText when a code matches.
struct FixedText {
  LONG code;
  const char16_t* title;
  const char16_t* message;
};

// Searched from the front by code, so gaps and order do not matter, but with a duplicate code the
// first entry would win. The codes -113, -126, -127, -129, -132, -133 and -139 are absent because
// their texts depend on arguments and are built in FormattedText. An entry added here for one of
// them would hide its case there.
constexpr std::array kFixedTexts{
    FixedText{-101, u"Problem with video encoder.", u"There is a problem with the video encoder."},
    FixedText{-102, u"Problem with your DV camera.",
              u"Please verify that your DV camera is turned on, plugged in and is working properly."},
    FixedText{-103, u"Problem using DirectShow.", u"Please verify that you have DirectShow 9 or later installed."},
    FixedText{-104, u"Problem with DV Device.",
              u"Please verify that your DV Device is working properly and is not already in use."},
    FixedText{-105, u"Problem with video capture device.",
              u"Please verify that the video capture device is working correctly and is not already in use."},
    FixedText{-106, u"Problem with NellyMoser audio codec.", u"There is a problem with the NellyMoser audio codec."},
    FixedText{-107, u"Problem with MP3 audio output.", u"There is a problem with the MP3 audio codec."},
    FixedText{-108, u"Problem producing FLV formatted output.", u""},
    FixedText{-109, u"Problem re-sampling audio output.", u"Please try using a different sample rate."},
    FixedText{-110, u"Invalid or disallowed cropping settings.", u"Try changing your crop settings."},
    FixedText{-111, u"Invalid or disallowed resize settings.", u"Try changing your resize settings."},
    FixedText{-112, u"Problem creating output file.",
              u"Could not create output file. Please check that the path is valid and the file is not in use by "
              u"any other application."},
    FixedText{-114, u"Problem with video capture device.",
              u"Please verify that the video capture device is working correctly and is not already in use."},
    FixedText{-115, u"Problem with audio capture device.",
              u"Please verify that the audio capture device is working correctly and is not already in use."},
    FixedText{-116, u"Problem with video or audio capture device.",
              u"Please verify that both video and audio devices are working correctly and are not already in use."},
    FixedText{-117, u"Problem with timecode filter.",
              u"There is a problem with your source filter or the timecode reader filter."},
    FixedText{-118, u"Video capture device not selected.", u"Please select video capture device connected to your system."},
    FixedText{-119, u"Audio capture device not selected.", u"Please select audio capture device connected to your system."},
    FixedText{-120, u"Video format not supported.",
              u"Video format provided by video capture device is not supported by this application."},
    FixedText{-121, u"Audio format not supported.",
              u"Audio format provided by audio capture device is not supported by this application."},
    FixedText{-122, u"Video size or frame rate not supported.",
              u"Either selected video size or framerate is not supported by device. Please change video size or "
              u"framerate value."},
    FixedText{-123, u"Unexpected problem encountered.", u"Video sizes provided by the device not supported."},
    FixedText{-124, u"Invalid VP6 Bit Rate.",
              u"The bit rate is not supported. Please enter a valid video bit rate (1-20000 Kbps)."},
    FixedText{-125, u"Invalid H.264 Encoder Setting.",
              u"This combination of video size and framerate is not supported for the specified H.264 level."},
    FixedText{-128, u"Invalid H.264 Encoder Setting.", u"The specified H.264 profile is not supported."},
    FixedText{-130, u"Problem with AAC Encoder.", u"AAC Encoder does not exist."},
    FixedText{-131, u"Problem with AAC Encoder.", u"These settings are not supported by the AAC encoder."},
    FixedText{-134, u"Sufficient space not available on the disk.",
              u"Encoding to file stopped. Space available on the disk is not sufficient to store the file."},
    FixedText{-135, u"Sufficient space not available on the disk",
              u"Encoding to file stopped. Space available on the disk is not sufficient to store the file. "
              u"Continuing streaming to the server."},
    FixedText{-136, u"Problem with capture device.", u"Incorrect samples given by the device. Stopping encoding session."},
    FixedText{-137, u"Problem with video capture device.",
              u"Video size/frame rate given by device does not fall under the limits of selected H264 level. "
              u"Please try using higher H264 level."},
    FixedText{-138, u"Error adding FPS Controller filter.", u"Error adding FPS Controller filter."},
    FixedText{-140, u"Problem connecting audio filler.", u"Problem connecting auio filler with audio resampler."},
};

constexpr char16_t kH264Title[] = u"Invalid H.264 Encoder Setting.";
// Has no closing advice, because -129 either shows it alone or appends a sentence naming the
// nearest level. The appended texts therefore begin with a space.
constexpr char16_t kLevelMessage[] =
    u"The combination of video bit rate, frame rate and size in one or more video settings is not supported for "
    u"selected H.264 level.";
// The largest H.264 bit rate the encoder accepts, named when the caller has no limit to give.
constexpr int32_t kDefaultMaxH264Bitrate = 240000;

// Gives %s a valid, empty string when the argument is null. A non-null argument must point to
// zero-terminated char16_t text, as the cast cannot check it.
const char16_t* Text(const void* argument) {
  return argument ? static_cast<const char16_t*>(argument) : u"";
}

// Reached when the table has no entry for the code. Each case casts the void pointers to the type
// its code implies, so a caller that passes an int where a float is expected gets a wrong number
// in the text, not an error. A new case needs its argument types agreed with the callers.
CoreErrorText FormattedText(LONG code, const void* first, const void* second, const void* third,
                            bool lastConnectionState) {
  switch (code) {
    case -113:
      return {u"Problem renaming existing file",
              FormatUtf16(u"Unable to rename existing file %s . Close any program that might be using the file and "
                          u"try again.",
                          Text(first))};
    case -126:
      // The argument is read as a 32-bit integer in Kbps. With null the range in the message
      // becomes 1-240000; with a pointer to 50000 it becomes 1-50000.
      return {u"Invalid H.264 Encoder Setting",
              FormatUtf16(u"The bit rate is not supported. Please enter a valid video bit rate (1-%d Kbps).",
                          first ? *static_cast<const int32_t*>(first) : kDefaultMaxH264Bitrate)};
    case -127:
      // The float is widened to double to match %.2f, so 29.97f appears as 29.97. A null argument
      // is shown as 0.00.
      return {kH264Title,
              FormatUtf16(u"For the specified H.264 level and the frame size, the maximum possible frame rate is "
                          u"%.2f.Please select a valid frame rate.",
                          first ? static_cast<double>(*static_cast<const float*>(first)) : 0.0)};
    case -129: {
      // Without a level to suggest, the general sentence stands alone.
      if (!first) return {kH264Title, kLevelMessage};
      const float level = *static_cast<const float*>(first);
      // Level 1b has no number of its own, so the value 1.6 stands for it. The comparison is
      // exact: it matches a level stored as the constant 1.6f, while a value that differs in its
      // last bit would go on to the numeric text below. A level of 3.1f takes that path and is
      // shown as 3.1.
      if (level == 1.6f) {
        return {kH264Title, std::u16string(kLevelMessage) + u" The nearest level that supports these settings is 1b."};
      }
      return {kH264Title, std::u16string(kLevelMessage) +
                              FormatUtf16(u" The nearest level that supports these settings is %.1f .",
                                          static_cast<double>(level))};
    }
    // The same server text fills both the title and the message; with null both keep their wording
    // around an empty name.
    case -132:
      return {FormatUtf16(u"Problem with %s Server.", Text(first)),
              FormatUtf16(u"Failure to connect to %s server. Please verify that your Server URL and application name "
                          u"are valid and that your Internet connection is working and retry.",
                          Text(first))};
    case -133: {
      // The count arrives as text and is compared as text. "1" picks the singular wording; "2",
      // and also a null count, which becomes an empty string, pick the plural. The count itself is
      // not printed, it just selects the format.
      const std::u16string count = Text(third);
      const char16_t* format =
          count == u"1"
              ? u"Unable to publish %s stream either due to Network Problem at server, the stream name being used is "
                u"busy, or you are not authorized to publish to this server. Please check the network connection "
                u"with server, try publishing with other stream name, or contact your OBQ administrator for help."
              : u"Unable to publish %s streams either due to Network Problem at server, the stream names being used "
                u"are busy, or you are not authorized to publish to this server. Please check the network "
                u"connection with server, try publishing with other stream names, or contact your OBQ administrator "
                u"for help.";
      // Both formats hold exactly one %s, for the stream names in the second argument, so either
      // can be used with the same call. The server name goes into the title.
      return {FormatUtf16(u"Problem publishing at %s Server.", Text(first)), FormatUtf16(format, Text(second))};
    }
    case -139:
      // The arguments play no part here; the flag alone separates a broken connection from used-up
      // attempts to reconnect.
      if (lastConnectionState) {
        return {u"Disconnected from OBQ Server",
                u"Stopping encoding session. Connection has been broken between LVQ and OBQ servers."};
      }
      return {u"Re-connection attempts expired",
              u"Stopping encoding session. Re-connection attempts to OBQ servers have expired."};
    default:
      // This is the one result with known set to false, which lets a caller tell a general text
      // from one written for the code.
      return {u"Unknown Error Occurred.", u"Device may be already in use or not working.", false};
  }
}

}  // namespace

CoreErrorText ErrorTextFor(LONG code, const void* first, const void* second, const void* third,
                           bool lastConnectionState) {
  // These codes return before the table search with empty texts and known set to true, so they do
  // not end up as an unknown error. The empty strings tell the caller that there is nothing
  // specific to show.
  if (code == 0 || code == 1 || code == E_FAIL) return {u"", u"", true};
  for (const FixedText& text : kFixedTexts) {
    if (text.code == code) return {text.title, text.message};
  }
  return FormattedText(code, first, second, third, lastConnectionState);
}
