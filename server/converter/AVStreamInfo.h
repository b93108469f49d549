#pragma once
// One audio or video stream of a probed media file.
#include <cstdint>
#include <string>

struct AVStreamInfo {
    enum Kind : int32_t { kNone = 0, kAudio = 1, kVideo = 2 };
    static constexpr size_t kMaxCodecName = 259;

    int32_t kind = kNone;
    std::string codecName;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sampleRate = 0;
    // Position in u8, s16, s32, flt, dbl, u8p, s16p, s32p, fltp, dblp; -1 when unknown.
    int32_t sampleFormat = -1;
    int32_t bitRate = 0;
};
