#pragma once
// The tags of stream-name and file-name templates, shared by the window, the console, the
// profile validator and the OS-launch starter.
#include <string>

// What the tags of one output stream stand for: the stream's row and the session's audio values,
// as the texts they are written with.
struct NameTagValues {
  bool videoEnabled = false;
  bool audioEnabled = false;
  std::u16string videoBitrate;  // kbit/s
  std::u16string frameSize;     // width "x" height
  std::u16string audioBitrate;  // kbit/s
  std::u16string sampleRate;    // Hz
};

// Replaces, in this order and upper case first, %V/%v (video bit rate), %F/%f (the frame size),
// %A/%a (audio bit rate), %S/%s (sample rate), %B/%b (the sum of the bit rates in use) and %I/%i
// (index + 1). A tag whose part is off stays as it is.
std::u16string ExpandNameTags(const std::u16string& nameTemplate, const NameTagValues& values, int index);
