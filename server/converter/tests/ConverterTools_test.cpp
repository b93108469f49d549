// The tools of "tools/bin" on their own, each run as the converter runs it (AVSpawn, an argument
// vector in the source's folder) with its template's arguments, on fixtures made with ffmpeg;
// ffprobe reads what they wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AVSpawn.h"
#include "PeerTools.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using RTMPTest::RunCapture;

namespace {

class ConverterToolsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new NW::test::TempFolder;
        // The odd size makes the three video cases below tell apart: kept, scaled and cropped. -t
        // 2 ends the generated sources, which would otherwise run on.
        RunCapture("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=641x361:rate=25 -f lavfi -i sine "
                   "-t 2 -c:v libx264 -c:a aac -shortest '" + s_dir->File("src clip.mp4") + "'");
    }
    static void TearDownTestSuite() { delete s_dir; }

    // Runs the tool in the fixtures' folder; its standard error comes back in errors.
    static bool Run(const char* tool, const std::vector<std::string>& arguments, std::string* errors = nullptr)
    {
        std::string output;
        // The folder and the tool's name are joined as they are, so TOOLS_FOLDER has to end with a
        // slash. Relative file names in the arguments refer to the fixtures' folder, which is the
        // working folder of the run.
        bool ran = AVSpawn::StderrSpawn(output, std::string(TOOLS_FOLDER) + tool, arguments, s_dir->Path());
        // The text is handed over for a failed run too, so a test can show why it failed.
        if (errors != nullptr) *errors = output;
        return ran;
    }
    // ffprobe's codec names, sizes and profiles of the file's streams, one line each.
    static std::string Streams(const std::string& file)
    {
        // An audio stream has no width or height, so its line is the codec's name alone.
        return RunCapture("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                          s_dir->File(file.c_str()) + "'");
    }
    static std::string Read(const std::string& file)
    {
        std::ifstream in(s_dir->File(file.c_str()));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static NW::test::TempFolder* s_dir;
};

NW::test::TempFolder* ConverterToolsTest::s_dir = nullptr;

TEST_F(ConverterToolsTest, TemplatesProduceWhatFfprobeReads)
{
    // The steps form a chain and have to stay in this order: t.wav feeds the AAC encoder, t.aac
    // and t.mp4 are joined into t.ts and out.flv, and t.ts is what the segmenter cuts. The ASSERTs
    // stop the test at the first broken link.
    ASSERT_TRUE(Run("avmpeg", {"-i", "src clip.mp4", "-vn", "-acodec", "pcm_s16le", "-y", "t.wav"}));
    EXPECT_EQ(Streams("t.wav"), "pcm_s16le\n");
    std::string errors;
    // With -he the encoder still writes AAC-LC and says so on standard error; ffprobe confirms the
    // profile.
    ASSERT_TRUE(Run("avAacEnc", {"-cbr", "128000", "-he", "-if", "t.wav", "-of", "t.aac"}, &errors));
    EXPECT_NE(errors.find("encoding AAC-LC"), std::string::npos) << errors;
    EXPECT_EQ(RunCapture("ffprobe -v error -show_entries stream=profile -show_entries format=format_name -of csv=p=0 '" +
                         s_dir->File("t.aac") + "'"),
              "LC\naac\n");
    // Without -he there is nothing to announce, so standard error has to be empty.
    ASSERT_TRUE(Run("avAacEnc", {"-cbr", "64000", "-if", "t.wav", "-of", "plain.aac"}, &errors));
    EXPECT_EQ(errors, "");

    struct VideoCase {
        std::vector<std::string> arguments;
        const char* streams;
    };
    // From the source's 641x361, the first case keeps the size, the second scales to 400x300 and
    // the third cuts one column and one row to reach even numbers.
    const std::vector<VideoCase> videos = {
        {{"-i", "src clip.mp4", "-an", "-f", "mp4", "-vcodec", "libx264", "-sameq", "-g", "50", "-y", "keep.mp4"},
         "h264,641,361\n"},
        {{"-i", "src clip.mp4", "-an", "-f", "mp4", "-vcodec", "libx264", "-s", "400x300", "-sameq", "-g", "50", "-y",
          "fixed.mp4"},
         "h264,400,300\n"},
        {{"-i", "src clip.mp4", "-an", "-f", "mp4", "-vcodec", "libx264", "-sameq", "-vf", "crop=640:360:x:y", "-g",
          "50", "-y", "t.mp4"},
         "h264,640,360\n"},
    };
    for (const VideoCase& c : videos) {
        ASSERT_TRUE(Run("avmpeg", c.arguments)) << c.arguments.back();
        // The output's name is taken from the end of the arguments, so a new case has to put it
        // last.
        EXPECT_EQ(Streams(c.arguments.back()), c.streams) << c.arguments.back();
    }

    // An MP4 file stores H.264 with length prefixes, while a transport stream needs start codes;
    // the bit stream filter converts them without encoding again.
    ASSERT_TRUE(Run("avmpeg", {"-i", "t.aac", "-i", "t.mp4", "-f", "mpegts", "-acodec", "copy", "-vcodec", "copy",
                               "-vbsf", "h264_mp4toannexb", "-y", "t.ts"}));
    // Searched and not compared as a whole, because ffprobe can list the streams of a transport
    // stream a second time under their program.
    EXPECT_NE(Streams("t.ts").find("h264,640,360\naac"), std::string::npos) << Streams("t.ts");
    // The AAC file carries an ADTS header on each frame, which FLV does not take; aac_adtstoasc
    // moves that information into the stream's configuration. The video comes first in the result
    // although the audio is the first input.
    ASSERT_TRUE(Run("avmpeg", {"-i", "t.aac", "-i", "t.mp4", "-f", "flv", "-acodec", "copy", "-absf", "aac_adtstoasc",
                               "-vcodec", "copy", "-vbsf", "h264_mp4toannexb", "-y", "out.flv"}));
    EXPECT_EQ(Streams("out.flv"), "h264,640,360\naac\n");
    EXPECT_TRUE(RTMPTest::DecodesCleanly(s_dir->File("out.flv")));

    // The playlists and the segments go into this folder, so it is made before the run.
    fs::create_directories(s_dir->File("src clip"));
    ASSERT_TRUE(Run("segmenter", {"-i", "t.ts", "-d", "1", "-p", "src clip/low", "-m", "src clip/low.m3u8", "-t",
                                  "src clip/139000000000000000.m3u8", "-u", "http://127.0.0.1:8090/a/b/"}));
    std::string playlist = Read("src clip/low.m3u8");
    // -m and -t name two copies of one playlist, which must be identical.
    EXPECT_EQ(playlist, Read("src clip/139000000000000000.m3u8"));
    // An entry is the -u address followed by the -p prefix, the segment's index and ".ts". The
    // blank in "src clip" is written as %20 there, while the file on disk keeps it.
    EXPECT_NE(playlist.find("\nhttp://127.0.0.1:8090/a/b/src%20clip/low0.ts\n"), std::string::npos) << playlist;
    // The end tag tells a player that the list is complete and need not be loaded again.
    EXPECT_NE(playlist.find("#EXT-X-ENDLIST"), std::string::npos);
    // The expected line is 13 characters long with its line break; whatever ffprobe lists after it
    // is not compared.
    EXPECT_EQ(Streams("src clip/low0.ts").substr(0, 13), "h264,640,360\n");
}

TEST_F(ConverterToolsTest, MissingInputsEndWithAFailure)
{
    EXPECT_FALSE(Run("avmpeg", {"-i", "none.mp4", "-vn", "-acodec", "pcm_s16le", "-y", "n.wav"}));
    EXPECT_FALSE(Run("avAacEnc", {"-cbr", "128000", "-if", "none.wav", "-of", "n.aac"}));
    EXPECT_FALSE(Run("segmenter", {"-i", "none.ts", "-d", "1", "-p", "low", "-m", "low.m3u8", "-t", "1.m3u8", "-u",
                                   "http://h:1/"}));
    EXPECT_FALSE(Run("avprobe", {"-i", "none.mp4", "-f", "xml"}));
    // Here only the input is given, so the segmenter has to fail for want of its other options.
    EXPECT_FALSE(Run("segmenter", {"-i", "t.ts"}));
}

} // namespace
