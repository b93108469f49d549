// Recordings of a running QRZCore read back by ffprobe and ffmpeg: one writer per file, and an
// append that continues the file's time.
#include "CorePeerTest.h"

#include "PeerTools.h"
#include "support/CommandClient.h"

namespace {

using namespace std::chrono_literals;
using CoreTest::Process;
using RTMPTest::CommandClient;
using RTMPTest::RunCapture;

class RecordingTest : public CoreTest::CorePeerTest {
protected:
    std::string Recording(const char* name) const { return m_folder + "/Apps/live/streams/" + name; }
    // ffmpeg publishing seconds of test video and audio with the publish mode, as fast as it can.
    int Publish(const std::string& nameAndMode, int seconds)
    {
        std::string command = "timeout 60 ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                              "-i sine=frequency=440 -t " +
                              std::to_string(seconds) +
                              " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -f flv '" +
                              Url(nameAndMode) + "' >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    // The recording once its size has stopped changing.
    void WaitForRecording(const std::string& path)
    {
        uintmax_t last = 0;
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(100ms);
            std::error_code error;
            uintmax_t size = std::filesystem::file_size(path, error);
            if (!error && size > 0 && size == last) return;
            last = error ? 0 : size;
        }
    }

};

TEST_F(RecordingTest, SecondPublisherCannotAppendToAFileBeingRecorded)
{
    CommandClient first;
    ASSERT_TRUE(first.OpenLive(m_port));
    ASSERT_EQ(first.Publish(1, "pair", "record"), "NetStream.Publish.Start");
    CommandClient second;
    ASSERT_TRUE(second.OpenLive(m_port));
    EXPECT_EQ(second.Publish(1, "pair", "append"), "NetStream.Publish.BadName");
    // Once the first recording has ended, appending is open again.
    first.Close();
    std::string code;
    for (int i = 0; i < 50 && code != "NetStream.Publish.Start"; ++i) {
        std::this_thread::sleep_for(50ms);
        code = second.Publish(1, "pair", "append");
    }
    EXPECT_EQ(code, "NetStream.Publish.Start");
}

TEST_F(RecordingTest, AppendContinuesAfterTheLastTimestamp)
{
    ASSERT_EQ(Publish("cont?mode=1", 10), 0);
    std::string path = Recording("cont.flv");
    WaitForRecording(path);
    ASSERT_EQ(Publish("cont?mode=2", 6), 0);
    WaitForRecording(path);
    // The video packets' times rise through both parts, to about 16 s. (The format duration
    // would be the first publisher's metadata, which an append does not rewrite.)
    std::istringstream times(
        RunCapture("ffprobe -v error -select_streams v -show_entries packet=dts -of csv=p=0 '" + path + "'"));
    long last = -1;
    int packets = 0;
    for (std::string line; std::getline(times, line);) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;  // side data of new headers
        long dts = std::atol(line.c_str());
        EXPECT_GT(dts, last) << "video packet " << packets;
        last = dts;
        ++packets;
    }
    EXPECT_NEAR(last, 16000, 500);
    EXPECT_GT(packets, 350);
    EXPECT_EQ(RunCapture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
}

} // namespace
