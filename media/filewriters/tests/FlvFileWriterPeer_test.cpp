// Files of the FLV writer read by outside tools: flvmeta checks the layout after the final
// metadata replaced, padded or bypassed its placeholder, and ffprobe reads a file whose last
// write failed at the file size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "media/filewriters/FlvFileWriter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/CBufStream.h"
#include "media/framework/CEcmaArray.h"
#include "platform/com/ComPtr.h"

namespace lvtest {
namespace {

// Each byte becomes one UTF-16 unit, so only ASCII paths convert correctly.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The onMetaData script body with `extra` bytes of padding text in one entry.
std::vector<uint8_t> OnMetaData(double duration, std::size_t extra) {
  ComPtr<RyxPyrel::IEcmaArray> record(new RyxFlvSDK::CEcmaArray);
  record->SetNumber("duration", duration);
  record->SetNumber("width", 160);
  record->SetNumber("height", 120);
  record->AddString("note", std::string(extra, 'x').c_str());
  static const uint8_t kName[] = {0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'};
  // The size is asked for after the last entry is added, as each entry makes the record longer.
  // `kName` takes 13 bytes: the AMF0 string marker 0x02, the length 10 in two bytes, and the ten
  // letters.
  std::vector<uint8_t> body(sizeof(kName) + record->GetSerializedSize());
  std::copy(std::begin(kName), std::end(kName), body.begin());
  // The stream writes straight into the body behind the name, so the vector must not be resized
  // until Serialize is done.
  RyxFlvSDK::CBufStream stream(body.data() + sizeof(kName), uint32_t(body.size() - sizeof(kName)));
  record->Serialize(&stream);
  return body;
}

// Each test gets a fresh two-second source recording, read into `tags` by the constructor. A
// constructor can't use ASSERT, so the tests check first that `tags` isn't empty.
class FlvFileWriterPeerTest : public ::testing::Test {
 public:
  FlvFileWriterPeerTest() {
    folder = MakeTestFolder("flvwriterpeer");
    const std::string source = folder + "/source.flv";
    std::string output;
    EXPECT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi "
                         "-i sine=frequency=440:sample_rate=44100 -t 2 -c:v flv1 -c:a libmp3lame -f flv " +
                             source,
                         &output),
              0)
        << output;
    // The source's own script tags are left out, since WriteRecording supplies the metadata
    // itself.
    for (FlvTag& tag : ReadFlvTags(source))
      if (tag.type != 18) tags.push_back(std::move(tag));
  }
  ~FlvFileWriterPeerTest() override { std::filesystem::remove_all(folder); }

  // The placeholder, every audio and video tag, then the final record.
  void WriteRecording(const std::string& path, uint32_t placeholderSize, const std::vector<uint8_t>& record) {
    FlvFileWriter writer;
    ASSERT_EQ(writer.Open(Wide(path).c_str()), S_OK);
    FileInfo info{};
    info.videoPresent = info.audioPresent = true;
    writer.Configure(&info);
    // Kind 6 carries no data: the pointer is null and the size alone says how much room to
    // reserve. It goes first so that the metadata sits ahead of the media.
    ASSERT_EQ(writer.WritePacket(6, 0, nullptr, placeholderSize, 0), S_OK);
    for (const FlvTag& tag : tags)
      ASSERT_EQ(writer.WritePacket(tag.type == 9 ? 2 : 1, 0, tag.body.data(), uint32_t(tag.body.size()),
                                   tag.timestamp),
                S_OK);
    // Kind 4 brings the final record once all the media is written, and the writer then has to fit
    // it to the placeholder reserved at the start.
    ASSERT_EQ(writer.WritePacket(4, 0, record.data(), uint32_t(record.size()), 0), S_OK);
    writer.Close();
  }

  std::string folder;
  std::vector<FlvTag> tags;
};

TEST_F(FlvFileWriterPeerTest, FinalMetadataOfAnySizeLeavesAValidFile) {
  ASSERT_FALSE(tags.empty());
  const std::vector<uint8_t> record = OnMetaData(2.0, 40);
  // The note alone is 40 bytes long, so taking 20 off the record's size can't go below zero.
  const struct {
    const char* what;
    uint32_t placeholder;
  } cases[] = {{"same size", uint32_t(record.size())},
               {"record smaller", uint32_t(record.size() + 7)},
               {"record larger", uint32_t(record.size() - 20)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/recording.flv";
    WriteRecording(path, c.placeholder, record);
    std::string output;
    EXPECT_EQ(RunCommand("flvmeta --check --quiet " + path, &output), 0) << output;
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries format_tags=note -of csv=p=0 " + path, &output), 0);
    // The text exists only in the final record, so reading it back shows that the tools find this
    // record and not the empty placeholder.
    EXPECT_EQ(output, std::string(40, 'x') + "\n");
    // The placeholder's place accounts for one tag beyond the media. A record too large for it
    // adds a second one, while a smaller record is padded without a tag of its own.
    EXPECT_EQ(ReadFlvTags(path).size(), tags.size() + 1 + (c.placeholder < record.size() ? 1 : 0));
  }
}

TEST_F(FlvFileWriterPeerTest, AWriteFailingAtTheSizeLimitLeavesWholeTags) {
  ASSERT_FALSE(tags.empty());
  const std::string path = folder + "/limited.flv";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child process so that the test process keeps its own. SIGXFSZ is ignored
  // because it would otherwise kill the child before the writer could report the failed write.
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    FlvFileWriter writer;
    writer.Open(Wide(path).c_str());
    FileInfo info{};
    info.videoPresent = info.audioPresent = true;
    writer.Configure(&info);
    int failures = 0;
    for (const FlvTag& tag : tags)
      failures += writer.WritePacket(tag.type == 9 ? 2 : 1, 0, tag.body.data(), uint32_t(tag.body.size()),
                                     tag.timestamp) != S_OK;
    writer.Close();
    // Exit code 3 means that 20000 bytes held the whole recording and the test proved nothing.
    // _exit also keeps the child from running the fixture's destructor, which would delete the
    // folder.
    _exit(failures > 0 ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "no write reached the limit";
  std::size_t whole = 0;
  const std::vector<FlvTag> written = ReadFlvTags(path, &whole);
  EXPECT_GT(written.size(), 3u);
  EXPECT_LT(written.size(), tags.size());
  // `whole` is where the last complete tag ends. If the file were longer, part of a tag would have
  // been left behind it.
  EXPECT_EQ(std::filesystem::file_size(path), whole);
  std::string output;
  // The packet list goes to /dev/null, so `output` must stay empty unless ffprobe has something to
  // complain about.
  EXPECT_EQ(RunCommand("ffprobe -v error -show_packets " + path + " > /dev/null", &output), 0);
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace lvtest
