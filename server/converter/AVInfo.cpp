/*
 * Runs the probe tool on a media file, cuts the XML out from between the two markers and keeps the
 * audio and video streams in file order, with a bit mask of the kinds seen. Probe does the run and
 * passes the output to Load, which replaces the result of the previous file. The streams describe
 * the probed file only when Probe returned non-zero, and a pointer from FindStream is good only
 * until the next Load.
 */
#include "AVInfo.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "NWMP/NWLogFunctions.h"

#include "NWMP/NWXmlDocument.h"
#include "NWMP/NWXmlElement.h"
#include "NWMP/StackMemPool.h"

#include "AVSpawn.h"

namespace {

constexpr const char* kStartMarker = "XML_AVINFO_START";
constexpr const char* kEndMarker = "XML_AVINFO_END";
constexpr int kNoStreams = 25;

// The position here is the number stored in AVStreamInfo::sampleFormat, so the order is fixed:
// "s16p" gives 6.
const char* const kSampleFormats[] = {"u8", "s16", "s32", "flt", "dbl", "u8p", "s16p", "s32p", "fltp", "dblp"};

// A missing element and one without text both come back as "", so callers need no null check;
// Number then yields 0.
const char* Property(const NW::NWXmlElement* stream, const char* name)
{
    const NW::NWXmlElement* element = stream->FirstChildElement(name);
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

int32_t Number(const NW::NWXmlElement* stream, const char* name)
{
    return static_cast<int32_t>(std::atoi(Property(stream, name)));
}

// Only the first five characters count, in either case; a type such as "subtitle" gives kNone.
int32_t KindOf(const char* codecType)
{
    if (strncasecmp(codecType, "video", 5) == 0) return AVStreamInfo::kVideo;
    if (strncasecmp(codecType, "audio", 5) == 0) return AVStreamInfo::kAudio;
    return AVStreamInfo::kNone;
}

int32_t SampleFormat(const char* name)
{
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kSampleFormats / sizeof kSampleFormats[0]); ++i)
        if (std::strcmp(name, kSampleFormats[i]) == 0) return i;
    return -1;
}

} // namespace

int AVInfo::Load(const std::string& output)
{
    // Emptied before the first check, so a failed load leaves nothing of the file before.
    m_streams.clear();
    m_mediaType = 0;
    size_t start = output.find(kStartMarker);
    if (start == std::string::npos) return kNoStreams;
    start += std::strlen(kStartMarker);
    // The search begins behind the start marker, so an end marker earlier in the output is not
    // taken.
    size_t end = output.find(kEndMarker, start);
    if (end == std::string::npos) return kNoStreams;
    std::string text = output.substr(start, end - start);

    NW::StackMemPool pool;
    NW::NWXmlDocument document(pool);
    document.ParseText(text.c_str(), static_cast<int>(text.size()));
    if (document.Error()) return kNoStreams;
    const NW::NWXmlElement* root = document.FirstChildElement("AVInfoRoot");
    const NW::NWXmlElement* input = root != nullptr ? root->FirstChildElement("Input") : nullptr;
    if (input == nullptr) return kNoStreams;
    for (const NW::NWXmlElement* stream = input->FirstChildElement("Stream"); stream != nullptr;
         stream = stream->NextSiblingElement("Stream")) {
        AVStreamInfo info;
        info.kind = KindOf(Property(stream, "codec_type"));
        // Streams of other kinds are dropped; a file that has nothing else ends with 25.
        if (info.kind == AVStreamInfo::kNone) continue;
        info.codecName = std::string(Property(stream, "codec_name")).substr(0, AVStreamInfo::kMaxCodecName);
        if (info.kind == AVStreamInfo::kVideo) {
            info.width = Number(stream, "width");
            info.height = Number(stream, "height");
            // Bits are merged, not counted: one video and two audio streams give 2 | 1 | 1 = 3.
            m_mediaType |= 2;
        } else {
            info.sampleRate = Number(stream, "sample_rate");
            info.sampleFormat = SampleFormat(Property(stream, "sample_fmt"));
            info.bitRate = Number(stream, "bit_rate");
            m_mediaType |= 1;
        }
        m_streams.push_back(std::move(info));
    }
    return m_streams.empty() ? kNoStreams : 0;
}

const AVStreamInfo* AVInfo::FindStream(int32_t kind) const
{
    for (const AVStreamInfo& stream : m_streams)
        if (stream.kind == kind) return &stream;
    return nullptr;
}

int32_t AVInfo::Probe(const std::string& tool, const std::string& path, const std::string& workingFolder,
                      const char* function, std::string& reason)
{
    std::string output;
    std::string errors;
    // Cleared so that the log line does not show a code left by earlier work; a tool that merely
    // exits non-zero need not set errno.
    errno = 0;
    if (!AVSpawn::StdoutSpawn(output, tool, {"-i", path, "-f", "xml"}, workingFolder, &errors)) {
        NW::nw_log_error(__FILE__, __LINE__, function, "Failed on calling avprobe [error code:%d].", errno);
        reason = AVSpawn::LastErrorLine(errors);
        if (reason.empty()) reason = "avprobe failed";
        return 0;
    }
    if (output.empty() || Load(output) != 0) {
        reason = "no audio or video stream";
        return 0;
    }
    reason.clear();
    return m_mediaType;
}
