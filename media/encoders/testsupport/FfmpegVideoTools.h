#pragma once
// ffmpeg and ffprobe as peers of the video encoder tests: source frames made by ffmpeg, and the key
// flags ffprobe reads from a file.
#include <cstdint>
#include <string>
#include <vector>

namespace lvtest {

// `frames` pictures of ffmpeg's test source at width x height, I420, one after the other; empty
// when ffmpeg fails. The raw file is written into `folder`.
std::vector<std::uint8_t> FfmpegTestFrames(const std::string& folder, int width, int height, int frames);

// What ffmpeg says when it decodes the whole file and stops at the first error: empty when the
// file decodes cleanly.
std::string FfmpegDecodeErrors(const std::string& path);

// ffprobe's key flag of every packet of the file's video stream.
std::vector<bool> FfprobeKeyFlags(const std::string& path);

}  // namespace lvtest
