// The probe output reader on canned outputs: markers, stream kinds, the records' fields and the
// media type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVInfo.h"

namespace {

// The rest is pasted in unescaped after codec_type, so a case can add child elements or leave them
// all out.
std::string Stream(const std::string& type, const std::string& rest = "")
{
    return "<Stream><codec_type>" + type + "</codec_type>" + rest + "</Stream>";
}

// The before and after texts land outside the two markers, where a tool's banner or a later
// warning would stand. The reader has to find the XML between them.
std::string Output(const std::string& streams, const std::string& before = "", const std::string& after = "")
{
    return before + "XML_AVINFO_START\n<?xml version=\"1.0\"?><AVInfoRoot><Input>" + streams +
           "</Input></AVInfoRoot>\nXML_AVINFO_END" + after;
}

// The height is given as " 360px" and is expected back as 360, so the number reader has to skip a
// leading blank and stop at the unit.
const std::string kVideo =
    Stream("video", "<codec_name>h264</codec_name><width>640</width><height> 360px</height><index>0</index>");
const std::string kAudio =
    Stream("audio", "<codec_name>aac</codec_name><sample_rate>44100</sample_rate><sample_fmt>fltp</sample_fmt>"
                    "<bit_rate>128000</bit_rate>");

TEST(AVInfoTest, OutputsAndTheirMediaTypes)
{
    // The media type is a set of bits: 1 for audio, 2 for video, so both together give 3. Two
    // video streams still give 2, because the bit is set and not added up.
    struct Case {
        const char* name;
        std::string output;
        int result;
        int32_t mediaType;
        size_t streams;
    };
    // A load without a single audio or video stream ends with 25, media type 0 and no records,
    // whether the markers, the XML, the root or the streams are at fault. "Video" and "videos"
    // both count as video, so the type is not compared for equality with "video".
    const std::vector<Case> cases = {
        {"audio and video", Output(kVideo + kAudio), 0, 3, 2},
        {"audio only", Output(kAudio), 0, 1, 1},
        {"video only", Output(kVideo), 0, 2, 1},
        {"subtitle skipped", Output(Stream("subtitle") + kAudio), 0, 1, 1},
        {"only a subtitle", Output(Stream("subtitle")), 25, 0, 0},
        {"no codec_type", Output("<Stream><codec_name>x</codec_name></Stream>"), 25, 0, 0},
        {"two video streams", Output(kVideo + Stream("video", "<width>1280</width>")), 0, 2, 2},
        {"banner before, text after", Output(kVideo, "avprobe 1.0\nwarning: XML_AVINFO\n", "\nbye XML_AVINFO_START"), 0, 2, 1},
        {"capital V", Output(Stream("Video", "<width>8</width>")), 0, 2, 1},
        {"videos", Output(Stream("videos")), 0, 2, 1},
        {"no start marker", "<AVInfoRoot><Input>" + kVideo + "</Input></AVInfoRoot>XML_AVINFO_END", 25, 0, 0},
        {"no end marker", "XML_AVINFO_START<AVInfoRoot><Input>" + kVideo + "</Input></AVInfoRoot>", 25, 0, 0},
        {"broken XML", "XML_AVINFO_START<AVInfoRoot><Input><Stream></Input>XML_AVINFO_END", 25, 0, 0},
        {"another root", "XML_AVINFO_START<Root><Input>" + kVideo + "</Input></Root>XML_AVINFO_END", 25, 0, 0},
        {"empty", "", 25, 0, 0},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that the zeros after a failed load are its own and not
        // left over from the case before.
        AVInfo info;
        EXPECT_EQ(info.Load(c.output), c.result) << c.name;
        EXPECT_EQ(info.GetMediaType(), c.mediaType) << c.name;
        EXPECT_EQ(info.Streams().size(), c.streams) << c.name;
    }
}

TEST(AVInfoTest, RecordFieldsAndTheFirstStreamOfAKind)
{
    AVInfo info;
    // The order is audio, video, video, audio. FindStream has to return the first of each kind,
    // 640 wide and not 1280, while index 3 below is the second audio stream.
    ASSERT_EQ(info.Load(Output(kAudio + kVideo + Stream("video", "<width>1280</width><height>720</height>") +
                               Stream("audio", "<sample_fmt>s24</sample_fmt>"))),
              0);
    const AVStreamInfo* video = info.FindStream(AVStreamInfo::kVideo);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 360);
    // -1 means that no sample format is known, which is different from a format numbered 0. Absent
    // sizes are 0 instead, as the audio record's width shows.
    EXPECT_EQ(video->sampleFormat, -1);
    const AVStreamInfo* audio = info.FindStream(AVStreamInfo::kAudio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->sampleFormat, 8);
    EXPECT_EQ(audio->bitRate, 128000);
    EXPECT_EQ(audio->width, 0);
    // "s24" is a name that the reader does not map, so it gives the same -1 as a stream without a
    // sample_fmt.
    EXPECT_EQ(info.Streams()[3].sampleFormat, -1);
    EXPECT_EQ(info.Streams()[3].codecName, "");
    // A second load forgets the first.
    EXPECT_EQ(info.Load(""), 25);
    EXPECT_EQ(info.FindStream(AVStreamInfo::kAudio), nullptr);
}

} // namespace
