#pragma once
// The streams of a media file as the probe tool reports them: the XML between the markers
// "XML_AVINFO_START" and "XML_AVINFO_END" of its output, an "AVInfoRoot" with an "Input" that
// holds one "Stream" per stream.
#include <cstdint>
#include <string>
#include <vector>

#include "AVStreamInfo.h"

class AVInfo {
public:
    enum MediaType : int32_t { kAudioOnly = 1, kVideoOnly = 2, kAudioAndVideo = 3 };

    // 0 when at least one audio or video stream was read, else 25 (no markers, XML that does not
    // parse, or no such stream).
    int Load(const std::string& output);
    // Runs the probe tool on the file in the working folder and loads its output: the media type,
    // or 0 with the reason (the tool's last error line, or what the output lacked). A failed run
    // is logged for the function.
    int32_t Probe(const std::string& tool, const std::string& path, const std::string& workingFolder,
                  const char* function, std::string& reason);
    // The first stream of the kind, or null.
    const AVStreamInfo* FindStream(int32_t kind) const;
    // Bit 0 audio, bit 1 video.
    int32_t GetMediaType() const { return m_mediaType; }
    const std::vector<AVStreamInfo>& Streams() const { return m_streams; }

private:
    std::vector<AVStreamInfo> m_streams;
    int32_t m_mediaType = 0;
};
