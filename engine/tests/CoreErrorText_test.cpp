/*
 * Compares the title and message that ErrorTextFor returns for a code with literal texts kept in
 * two tables. The first table holds codes whose text is fixed, and its test passes null for every
 * argument. The second holds codes whose text is put together from up to three untyped pointers
 * and a flag, with rows for absent arguments as well. Between them the tables cover -101 to -140
 * without a gap, so a code moved out of one belongs in the other. A separate test looks at the
 * known flag, which the tables do not carry.
 */
#include "engine/CoreErrorText.h"

#include <gtest/gtest.h>

namespace {

// A code whose text does not depend on arguments. A code with nothing to show has empty strings
// here, not null pointers, because both texts are compared as strings.
struct FixedCase {
  // LONG, so that an HRESULT such as E_FAIL fits beside the small negative codes.
  LONG code;
  const char16_t* title;
  const char16_t* message;
};

// Copied word for word, typos included: the window shows them as they are.
const FixedCase kFixedCases[] = {
    {-101, u"Problem with video encoder.", u"There is a problem with the video encoder."},
    {-102, u"Problem with your DV camera.",
     u"Please verify that your DV camera is turned on, plugged in and is working properly."},
    {-103, u"Problem using DirectShow.", u"Please verify that you have DirectShow 9 or later installed."},
    {-104, u"Problem with DV Device.", u"Please verify that your DV Device is working properly and is not already in use."},
    {-105, u"Problem with video capture device.",
     u"Please verify that the video capture device is working correctly and is not already in use."},
    {-114, u"Problem with video capture device.",
     u"Please verify that the video capture device is working correctly and is not already in use."},
    {-106, u"Problem with NellyMoser audio codec.", u"There is a problem with the NellyMoser audio codec."},
    {-107, u"Problem with MP3 audio output.", u"There is a problem with the MP3 audio codec."},
    {-108, u"Problem producing FLV formatted output.", u""},
    {-109, u"Problem re-sampling audio output.", u"Please try using a different sample rate."},
    {-110, u"Invalid or disallowed cropping settings.", u"Try changing your crop settings."},
    {-111, u"Invalid or disallowed resize settings.", u"Try changing your resize settings."},
    {-112, u"Problem creating output file.",
     u"Could not create output file. Please check that the path is valid and the file is not in use by any other "
     u"application."},
    {-115, u"Problem with audio capture device.",
     u"Please verify that the audio capture device is working correctly and is not already in use."},
    {-116, u"Problem with video or audio capture device.",
     u"Please verify that both video and audio devices are working correctly and are not already in use."},
    {-117, u"Problem with timecode filter.", u"There is a problem with your source filter or the timecode reader filter."},
    {-118, u"Video capture device not selected.", u"Please select video capture device connected to your system."},
    {-119, u"Audio capture device not selected.", u"Please select audio capture device connected to your system."},
    {-120, u"Video format not supported.",
     u"Video format provided by video capture device is not supported by this application."},
    {-121, u"Audio format not supported.",
     u"Audio format provided by audio capture device is not supported by this application."},
    {-122, u"Video size or frame rate not supported.",
     u"Either selected video size or framerate is not supported by device. Please change video size or framerate "
     u"value."},
    {-123, u"Unexpected problem encountered.", u"Video sizes provided by the device not supported."},
    {-124, u"Invalid VP6 Bit Rate.", u"The bit rate is not supported. Please enter a valid video bit rate (1-20000 Kbps)."},
    {-125, u"Invalid H.264 Encoder Setting.",
     u"This combination of video size and framerate is not supported for the specified H.264 level."},
    {-128, u"Invalid H.264 Encoder Setting.", u"The specified H.264 profile is not supported."},
    {-130, u"Problem with AAC Encoder.", u"AAC Encoder does not exist."},
    {-131, u"Problem with AAC Encoder.", u"These settings are not supported by the AAC encoder."},
    {-134, u"Sufficient space not available on the disk.",
     u"Encoding to file stopped. Space available on the disk is not sufficient to store the file."},
    {-135, u"Sufficient space not available on the disk",
     u"Encoding to file stopped. Space available on the disk is not sufficient to store the file. Continuing "
     u"streaming to the server."},
    {-136, u"Problem with capture device.", u"Incorrect samples given by the device. Stopping encoding session."},
    {-137, u"Problem with video capture device.",
     u"Video size/frame rate given by device does not fall under the limits of selected H264 level. Please try using "
     u"higher H264 level."},
    {-138, u"Error adding FPS Controller filter.", u"Error adding FPS Controller filter."},
    {-140, u"Problem connecting audio filler.", u"Problem connecting auio filler with audio resampler."},
    {-100, u"Unknown Error Occurred.", u"Device may be already in use or not working."},
    {-141, u"Unknown Error Occurred.", u"Device may be already in use or not working."},
    {2, u"Unknown Error Occurred.", u"Device may be already in use or not working."},
    {0, u"", u""},
    {1, u"", u""},
    {E_FAIL, u"", u""},
};

TEST(CoreErrorText, EveryCodeWithoutArgumentsHasItsTitleAndMessage) {
  for (const FixedCase& c : kFixedCases) {
    // The null arguments are part of the check: a fixed text has to come out without any of them
    // being read.
    const CoreErrorText text = ErrorTextFor(c.code, nullptr, nullptr, nullptr, false);
    // The code is printed because the loop sets no trace, and several codes share one title.
    // EXPECT lets the loop go on, so one run lists every row that differs.
    EXPECT_EQ(text.title, c.title) << c.code;
    EXPECT_EQ(text.message, c.message) << c.code;
  }
}

// Tries the two codes just outside the range -101 to -140, its last code, and E_FAIL. Having a
// text and being known are separate answers: -100 and -141 have a text but are unknown, while
// E_FAIL is known and its texts are empty.
TEST(CoreErrorText, OnlyCodesOutsideTheTableAreUnknown) {
  EXPECT_FALSE(ErrorTextFor(-100, nullptr, nullptr, nullptr, false).known);
  EXPECT_FALSE(ErrorTextFor(-141, nullptr, nullptr, nullptr, false).known);
  EXPECT_TRUE(ErrorTextFor(-140, nullptr, nullptr, nullptr, false).known);
  EXPECT_TRUE(ErrorTextFor(E_FAIL, nullptr, nullptr, nullptr, false).known);
}

// A code whose text is built from arguments. The pointers are untyped, so the compiler cannot
// check that a row passes the type its code reads.
struct FormattedCase {
  const char* label;
  LONG code;
  // What it points to depends on the code: int32_t for -126, float for -127 and -129, and UTF-16
  // text for -113, -132 and -133.
  const void* first;
  // Used by the -133 rows alone: the stream names, already joined into one text such as "live1,
  // live2".
  const void* second;
  // The number of streams as text, not as an integer. "1" selects the singular wording, "live1
  // stream"; "2" selects the plural, and so does null.
  const void* third;
  // Only the -139 rows differ by it: true gives the text for a broken connection, false the one
  // for expired attempts. Rows of other codes pass false.
  bool lastConnectionState;
  const char16_t* title;
  const char16_t* message;
};

// Named constants, since the table stores addresses and needs objects that live as long as it
// does. This one becomes the upper limit in "1-50000 Kbps"; with null the text says 240000.
const int32_t kBitrate = 50000;
// A float cannot hold 29.97 exactly, so the expected "29.97" also checks the rounding.
const float kFrameRate = 29.97f;
// Level 1b has no number of its own in a float; 1.6 is the value that comes out as "1b".
const float kLevel1b = 1.6f;
// An ordinary level is printed as its number and followed by a space, "3.1 .", whereas 1b is
// followed directly by the full stop.
const float kLevel31 = 3.1f;
// The whole message when no nearest level is passed. The other two -129 rows start with the same
// sentence and add the level after it.
constexpr char16_t kLevelText[] =
    u"The combination of video bit rate, frame rate and size in one or more video settings is not supported for "
    u"selected H.264 level.";

// Rows with null texts expect the sentence with a hole in it, not a different one: "existing file
// ." and "at  Server." keep the spaces from both sides of the missing name. Spacing counts
// everywhere, as in "29.97.Please".
const FormattedCase kFormattedCases[] = {
    {"rename", -113, u"C:\\a.flv", nullptr, nullptr, false, u"Problem renaming existing file",
     u"Unable to rename existing file C:\\a.flv . Close any program that might be using the file and try again."},
    {"rename without a name", -113, nullptr, nullptr, nullptr, false, u"Problem renaming existing file",
     u"Unable to rename existing file  . Close any program that might be using the file and try again."},
    {"bit rate", -126, &kBitrate, nullptr, nullptr, false, u"Invalid H.264 Encoder Setting",
     u"The bit rate is not supported. Please enter a valid video bit rate (1-50000 Kbps)."},
    {"bit rate without a limit", -126, nullptr, nullptr, nullptr, false, u"Invalid H.264 Encoder Setting",
     u"The bit rate is not supported. Please enter a valid video bit rate (1-240000 Kbps)."},
    {"frame rate", -127, &kFrameRate, nullptr, nullptr, false, u"Invalid H.264 Encoder Setting.",
     u"For the specified H.264 level and the frame size, the maximum possible frame rate is 29.97.Please select a "
     u"valid frame rate."},
    {"level 1b", -129, &kLevel1b, nullptr, nullptr, false, u"Invalid H.264 Encoder Setting.",
     u"The combination of video bit rate, frame rate and size in one or more video settings is not supported for "
     u"selected H.264 level. The nearest level that supports these settings is 1b."},
    {"level 3.1", -129, &kLevel31, nullptr, nullptr, false, u"Invalid H.264 Encoder Setting.",
     u"The combination of video bit rate, frame rate and size in one or more video settings is not supported for "
     u"selected H.264 level. The nearest level that supports these settings is 3.1 ."},
    {"level unknown", -129, nullptr, nullptr, nullptr, false, u"Invalid H.264 Encoder Setting.", kLevelText},
    {"connect", -132, u"Primary", nullptr, nullptr, false, u"Problem with Primary Server.",
     u"Failure to connect to Primary server. Please verify that your Server URL and application name are valid and "
     u"that your Internet connection is working and retry."},
    {"publish one", -133, u"Primary", u"live1", u"1", false, u"Problem publishing at Primary Server.",
     u"Unable to publish live1 stream either due to Network Problem at server, the stream name being used is busy, "
     u"or you are not authorized to publish to this server. Please check the network connection with server, try "
     u"publishing with other stream name, or contact your OBQ administrator for help."},
    {"publish two", -133, u"Primary", u"live1, live2", u"2", false, u"Problem publishing at Primary Server.",
     u"Unable to publish live1, live2 streams either due to Network Problem at server, the stream names being used "
     u"are busy, or you are not authorized to publish to this server. Please check the network connection with "
     u"server, try publishing with other stream names, or contact your OBQ administrator for help."},
    {"publish without texts", -133, nullptr, nullptr, nullptr, false, u"Problem publishing at  Server.",
     u"Unable to publish  streams either due to Network Problem at server, the stream names being used are busy, or "
     u"you are not authorized to publish to this server. Please check the network connection with server, try "
     u"publishing with other stream names, or contact your OBQ administrator for help."},
    {"disconnected", -139, nullptr, nullptr, nullptr, true, u"Disconnected from OBQ Server",
     u"Stopping encoding session. Connection has been broken between LVQ and OBQ servers."},
    {"attempts expired", -139, nullptr, nullptr, nullptr, false, u"Re-connection attempts expired",
     u"Stopping encoding session. Re-connection attempts to OBQ servers have expired."},
};

TEST(CoreErrorText, FormattedTextsTakeTheirArguments) {
  for (const FormattedCase& c : kFormattedCases) {
    const CoreErrorText text = ErrorTextFor(c.code, c.first, c.second, c.third, c.lastConnectionState);
    // Printed by label, as the code would not tell the rows apart: -129 and -133 have three each.
    EXPECT_EQ(text.title, c.title) << c.label;
    EXPECT_EQ(text.message, c.message) << c.label;
  }
}

}  // namespace
