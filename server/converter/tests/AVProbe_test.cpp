// The probe tool of "tools/bin" on fixtures made with ffmpeg, read back with AVInfo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVInfo.h"
#include "AVSpawn.h"
#include "PeerTools.h"
#include "TempFolder.h"

namespace {

// The fixtures are encoded once for the whole suite and only read by the tests, so the tests do
// not depend on their order.
class AVProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new NW::test::TempFolder;
        const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y ";
        const std::string video = "-f lavfi -i testsrc=size=320x240:rate=25 ";
        const std::string audio = "-f lavfi -i sine=sample_rate=44100 ";
        // The generated sources have no end of their own, so -t 1 bounds them. The single quotes
        // carry the blank and the double quotes of the names through the shell; a name with a
        // single quote would break the command.
        RTMPTest::RunCapture(ffmpeg + video + audio + "-t 1 -c:v libx264 -c:a aac -shortest '" + File("both clip.mp4") + "'");
        RTMPTest::RunCapture(ffmpeg + audio + "-t 1 -c:a aac '" + File("audio.m4a") + "'");
        RTMPTest::RunCapture(ffmpeg + video + "-t 1 -c:v libx264 '" + File("video \"q\".mp4") + "'");
    }
    static void TearDownTestSuite() { delete s_dir; }
    static std::string File(const char* name) { return s_dir->File(name); }
    static bool Probe(const std::string& file, std::string& output)
    {
        // No shell is involved here: the file name is one element of the argument vector and needs
        // no quoting. The -f xml pair selects the output that AVInfo reads.
        return AVSpawn::StdoutSpawn(output, AVPROBE_PATH, {"-i", file, "-f", "xml"}, s_dir->Path());
    }
    static NW::test::TempFolder* s_dir;
};

NW::test::TempFolder* AVProbeTest::s_dir = nullptr;

TEST_F(AVProbeTest, StreamsOfTheFixtures)
{
    struct Case {
        const char* file;
        int32_t mediaType;
    };
    // The media types are AVInfo's bits, audio 1 and video 2, so the clip with both gives 3. Two
    // of the names hold a blank, and one also holds double quotes.
    for (const Case& c : {Case{"both clip.mp4", 3}, Case{"audio.m4a", 1}, Case{"video \"q\".mp4", 2}}) {
        std::string output;
        ASSERT_TRUE(Probe(File(c.file), output)) << c.file;
        AVInfo info;
        EXPECT_EQ(info.Load(output), 0) << c.file << output;
        EXPECT_EQ(info.GetMediaType(), c.mediaType) << c.file;
    }
    std::string output;
    ASSERT_TRUE(Probe(File("both clip.mp4"), output));
    AVInfo info;
    ASSERT_EQ(info.Load(output), 0);
    const AVStreamInfo* video = info.FindStream(AVStreamInfo::kVideo);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    const AVStreamInfo* audio = info.FindStream(AVStreamInfo::kAudio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->sampleFormat, 8);  // fltp
}

TEST_F(AVProbeTest, MissingInputEndsWithAFailure)
{
    std::string output;
    EXPECT_FALSE(Probe(File("missing.mp4"), output));
    // This input exists, but the -f xml pair is left out, so the failure comes from the arguments
    // and not from the file.
    EXPECT_FALSE(AVSpawn::StdoutSpawn(output, AVPROBE_PATH, {"-i", File("both clip.mp4")}, ""));
}

} // namespace
