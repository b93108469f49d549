// F4V files of the writer read by ffprobe and ffmpeg: packet streams cut from ffmpeg-made FLV
// files become fragmented F4V files whose streams, packet counts, durations, presentation order
// and tags the outside tools see as in the source, and whose box layout walks cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "media/filewriters/F4vFileWriter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/filewriters/tests/support/IsoBoxWalker.h"

namespace lvtest {
namespace {

// Widens byte by byte without decoding UTF-8, so the path must be plain ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Drops empty lines, so the newline that ends a tool's output, or a blank line inside it, adds no
// entry to compare or count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The audio and video tags of an FLV file that ffmpeg makes from `options`.
std::vector<FlvTag> MakeFlvTags(const std::string& folder, const std::string& options) {
  // The name is the same on each call and -y overwrites it, so a second call in one test replaces
  // the first source. Tags already read stay valid because they are held in memory, but a test
  // that reads source.flv again must do so before the next call.
  const std::string path = folder + "/source.flv";
  std::string output;
  // ASSERT needs a void function, so a failed ffmpeg run is only recorded here and the code goes
  // on to read the path.
  EXPECT_EQ(RunCommand("ffmpeg -v error -y " + options + " -f flv " + path, &output), 0) << output;
  std::vector<FlvTag> tags;
  // Type 18 is FLV script data. Dropping it leaves ffmpeg's own onMetaData out, so the packets are
  // audio and video only.
  for (FlvTag& tag : ReadFlvTags(path))
    if (tag.type != 18) tags.push_back(std::move(tag));
  return tags;
}

// Writes the tags as packets, with the given tags (name, value) first.
void WriteF4v(const std::string& path, const std::vector<FlvTag>& tags,
              const std::vector<std::pair<std::string, std::string>>& texts = {}) {
  // A failed ASSERT in this helper returns from the helper alone. The calling test goes on and
  // probes whatever file is there.
  F4vFileWriter writer;
  ASSERT_EQ(writer.Open(Wide(path).c_str()), S_OK);
  FileInfo info{};
  // Both streams are announced even when the tags hold audio only.
  // AudioOnlyRecordingsReadAndDecode still expects a single stream from such a file.
  info.videoPresent = info.audioPresent = true;
  info.width = 320;
  info.height = 240;
  ASSERT_EQ(writer.Configure(&info), S_OK);
  for (const auto& [name, value] : texts) {
    // A packet of kind 5 carries two C string pointers, not the text itself, and its size is that
    // of the pointer array. The strings belong to `texts`, so they outlive the call.
    const char* pointers[2] = {name.c_str(), value.c_str()};
    ASSERT_EQ(writer.WritePacket(5, 0, reinterpret_cast<const uint8_t*>(pointers), sizeof(pointers), 0), S_OK);
  }
  for (const FlvTag& tag : tags) {
    // Maps FLV tag types to packet kinds: 9 (video) becomes 2, 8 (audio) becomes 1, and the script
    // data of type 18 becomes 3.
    const int32_t kind = tag.type == 9 ? 2 : tag.type == 8 ? 1 : 3;
    ASSERT_EQ(writer.WritePacket(kind, 0, tag.body.data(), uint32_t(tag.body.size()), tag.timestamp), S_OK);
  }
  writer.Close();
}

// Returns the output with its final newline, which is why the expected strings in the tests end in
// "\n".
std::string Probe(const std::string& arguments, const std::string& path) {
  std::string output;
  EXPECT_EQ(RunCommand("ffprobe -v error " + arguments + " " + path, &output), 0) << output;
  return output;
}

// Audio or video tags that carry media: of AVC and AAC packets only those of type 1 (not the
// sequence headers or the end of sequence).
std::size_t MediaTags(const std::vector<FlvTag>& tags, uint8_t type) {
  return std::count_if(tags.begin(), tags.end(), [type](const FlvTag& tag) {
    if (tag.type != type) return false;
    // The codec is the low nibble of the first byte for video (7 is AVC) and the high nibble for
    // audio (10 is AAC). Only these two have a packet type in the second byte: 0x17 0x00 is a
    // sequence header and is left out, 0x17 0x01 counts, and an MP3 tag starting with 0x2F counts
    // whatever follows. The body must hold at least one byte.
    const bool typed = type == 9 ? (tag.body[0] & 0x0F) == 7 : (tag.body[0] >> 4) == 10;
    return !typed || (tag.body.size() > 1 && tag.body[1] == 1);
  });
}

// gtest builds a new fixture for each test, so each starts with a folder from MakeTestFolder, and
// the destructor removes it even after a failed ASSERT.
class F4vFileWriterPeerTest : public ::testing::Test {
 public:
  F4vFileWriterPeerTest() : folder(MakeTestFolder("f4vwriterpeer")) {}
  ~F4vFileWriterPeerTest() override { std::filesystem::remove_all(folder); }

  std::string folder;
};

// Compares the writer's file with its FLV source in four steps: stream properties, packet counts
// and duration, then timestamps, then the hashes of the decoded pictures. The two B-frames allowed
// between reference frames make decoding order differ from presentation order, which the last two
// steps depend on.
TEST_F(F4vFileWriterPeerTest, H264WithBFramesAndAacReadAndDecodeInPresentationOrder) {
  const std::vector<FlvTag> tags =
      MakeFlvTags(folder,
                  "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 "
                  "-c:v libx264 -profile:v main -bf 2 -x264opts b-pyramid=none:keyint=25 -pix_fmt yuv420p "
                  "-c:a aac -b:a 96k");
  ASSERT_FALSE(tags.empty());
  const std::string path = folder + "/av.f4v";
  WriteF4v(path, tags);

  EXPECT_EQ(Probe("-show_entries stream=codec_name,profile,width,height,sample_rate,channels -of csv=p=0", path),
            "h264,Main,320,240\naac,LC,44100,1\n");
  // The sequence headers in the tags must not turn up as samples, so the count is compared with
  // MediaTags and not with the number of tags.
  EXPECT_EQ(Probe("-select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0", path),
            std::to_string(MediaTags(tags, 9)) + "\n");
  EXPECT_EQ(Probe("-select_streams a -count_packets -show_entries stream=nb_read_packets -of csv=p=0", path),
            std::to_string(MediaTags(tags, 8)) + "\n");
  const double duration = std::stod(Probe("-show_entries format=duration -of csv=p=0", path));
  // The tolerance covers streams that end on whole frames: a picture at 25 fps lasts 40 ms and an
  // AAC frame 1024 / 44100 s, about 23 ms.
  EXPECT_NEAR(duration, 4.0, 0.1);

  // Every frame is presented at or after its decoding time, and no two at the same time.
  std::vector<long> times;
  for (const std::string& line : Lines(Probe("-select_streams v -show_entries packet=pts,dts -of csv=p=0", path))) {
    // A line reads "pts,dts", so the text before the comma is the presentation time and the text
    // after it the decoding time.
    const long pts = std::stol(line.substr(0, line.find(',')));
    const long dts = std::stol(line.substr(line.find(',') + 1));
    EXPECT_GE(pts, dts) << line;
    times.push_back(pts);
  }
  std::sort(times.begin(), times.end());
  // Sorting puts equal times side by side, so finding no equal neighbours proves that all the
  // times differ.
  EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end());

  // Decoded pictures come in the source's order.
  std::string ours;
  std::string theirs;
  // The sixth column of framemd5 is the picture's hash. Cutting the other columns keeps timestamps
  // out of the comparison, and grep drops the header lines.
  const std::string hashes = " -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6";
  ASSERT_EQ(RunCommand("ffmpeg -v error -xerror -i " + path + hashes, &ours), 0) << ours;
  ASSERT_EQ(RunCommand("ffmpeg -v error -i " + folder + "/source.flv" + hashes, &theirs), 0);
  EXPECT_EQ(Lines(ours), Lines(theirs));
  std::string output;
  // The status of the pipeline above is that of its last command, cut. This run without a pipe
  // shows ffmpeg's own status, and it decodes the audio too.
  EXPECT_EQ(RunCommand("ffmpeg -v error -xerror -i " + path + " -f null -", &output), 0) << output;
  EXPECT_EQ(output, "");
}

TEST_F(F4vFileWriterPeerTest, AudioOnlyRecordingsReadAndDecode) {
  // Nellymoser has three rows because FLV gives its 8 kHz and 16 kHz mono forms codec numbers of
  // their own. The 48 kHz AAC row uses a rate that the FLV tag byte can't express, so it has to
  // come from the AAC configuration.
  const struct {
    const char* what;
    const char* options;
    const char* streams;
  } cases[] = {
      {"Nellymoser", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 -c:a nellymoser -ac 1",
       "nellymoser,22050,1\n"},
      {"Nellymoser 8 kHz", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 -c:a nellymoser -ac 1",
       "nellymoser,8000,1\n"},
      {"Nellymoser 16 kHz", "-f lavfi -i sine=frequency=440:sample_rate=16000 -t 3 -c:a nellymoser -ac 1",
       "nellymoser,16000,1\n"},
      {"AAC", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -c:a aac -ac 2", "aac,48000,2\n"},
      {"MP3", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -c:a libmp3lame -ac 2", "mp3,44100,2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites source.flv and audio.f4v of the one before, so the writer's Open also
    // has to replace an existing file.
    const std::vector<FlvTag> tags = MakeFlvTags(folder, c.options);
    ASSERT_FALSE(tags.empty());
    const std::string path = folder + "/audio.f4v";
    WriteF4v(path, tags);
    EXPECT_EQ(Probe("-show_entries stream=codec_name,sample_rate,channels -of csv=p=0", path), c.streams);
    EXPECT_EQ(Probe("-count_packets -show_entries stream=nb_read_packets -of csv=p=0", path),
              std::to_string(MediaTags(tags, 8)) + "\n");
    // One frame more or less stays within 0.1 s: an MP3 frame at 44.1 kHz lasts about 26 ms, and a
    // Nellymoser frame of 256 samples at 8 kHz 32 ms.
    EXPECT_NEAR(std::stod(Probe("-show_entries format=duration -of csv=p=0", path)), 3.0, 0.1);
    std::string output;
    EXPECT_EQ(RunCommand("ffmpeg -v error -xerror -i " + path + " -f null -", &output), 0) << output;
    EXPECT_EQ(output, "");
  }
}

TEST_F(F4vFileWriterPeerTest, Vp6PayloadsMp3AndScriptDataShowThreeStreams) {
  std::vector<FlvTag> tags = MakeFlvTags(
      folder,
      "-f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -c:v flv1 "
      "-c:a libmp3lame");
  ASSERT_FALSE(tags.empty());
  // The Sorenson frames stand in as opaque VP6 payloads: codec 4, an adjustment byte of 0.
  std::size_t frames = 0;
  for (FlvTag& tag : tags) {
    if (tag.type != 9) continue;
    // Keeps the frame type in the high nibble and sets the codec in the low one: a key frame's
    // 0x12 becomes 0x14, an inter frame's 0x22 becomes 0x24.
    tag.body[0] = uint8_t((tag.body[0] & 0xF0) | 4);
    // VP6 in FLV has an adjustment byte after the first one. Without the inserted 0, the first
    // payload byte would be read as that adjustment.
    tag.body.insert(tag.body.begin() + 1, 0);
    ++frames;
  }
  // Script data every second goes to the timed-metadata track.
  const uint8_t script[] = {0x02, 0x00, 0x04, 'o', 'n', 'F', 'I', 0x05};
  for (uint32_t second = 0; second < 3; ++second) {
    // The tags are in time order, so this finds the first one at or after the given second, and
    // inserting before it keeps the order. The search is repeated on each pass because the insert
    // invalidates iterators.
    const auto at = std::find_if(tags.begin(), tags.end(), [&](const FlvTag& tag) { return tag.timestamp >= second * 1000; });
    tags.insert(at, FlvTag{18, second * 1000, std::vector<uint8_t>(std::begin(script), std::end(script))});
  }
  const std::string path = folder + "/vp6.f4v";
  WriteF4v(path, tags);
  EXPECT_EQ(Probe("-show_entries stream=codec_name,codec_type,codec_tag_string -of csv=p=0", path),
            "vp6f,video,VP6F\nmp3,audio,.mp3\nunknown,data,amf0\n");
  // One packet for each script tag inserted above, at 0, 1000 and 2000 ms.
  EXPECT_EQ(Probe("-select_streams d -count_packets -show_entries stream=nb_read_packets -of csv=p=0", path), "3\n");
  EXPECT_EQ(Probe("-select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0", path),
            std::to_string(frames) + "\n");
  std::string output;
  // Only the audio is decoded, since the video payloads are Sorenson data under a VP6 label and no
  // VP6 decoder could read them.
  EXPECT_EQ(RunCommand("ffmpeg -v error -xerror -i " + path + " -map 0:a -f null -", &output), 0) << output;
  EXPECT_EQ(output, "");
}

TEST_F(F4vFileWriterPeerTest, TagsShowInTheFormat) {
  const std::vector<FlvTag> tags =
      MakeFlvTags(folder, "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a libmp3lame");
  const std::string path = folder + "/tags.f4v";
  WriteF4v(path, tags, {{"title", "Evening news"}, {"description", "Live from the studio"}});
  const std::string format = Probe("-show_format", path);
  EXPECT_NE(format.find("TAG:title=Evening news"), std::string::npos) << format;
  // Looks for the value alone, so the check doesn't depend on the key under which ffprobe lists
  // the description.
  EXPECT_NE(format.find("Live from the studio"), std::string::npos) << format;
}

// The boxes ffprobe reports reading, as type and size.
std::vector<std::pair<std::string, uint64_t>> TracedBoxes(const std::string& path) {
  std::string output;
  // The exit status isn't checked here. The caller's demand for more than 20 boxes catches a run
  // that traced nothing.
  RunCommand("ffprobe -v trace " + path, &output);
  std::vector<std::pair<std::string, uint64_t>> boxes;
  for (const std::string& line : Lines(output)) {
    const std::size_t type = line.find("type:'");
    const std::size_t size = line.find(" sz: ");
    if (type == std::string::npos || size == std::string::npos) continue;
    // The type is the four characters after "type:'" (6 long) and the size the digits after " sz:
    // " (5 long), where stoull stops at the first non-digit. From "type:'moov' parent:'root' sz:
    // 1234 8 5000" this takes moov and 1234.
    boxes.emplace_back(line.substr(type + 6, 4), std::stoull(line.substr(size + 5)));
  }
  return boxes;
}

// Writes one file with video and audio and one with audio only, then checks that the fixed parts
// of both have equal sizes and that ffprobe sees the boxes the walker found.
TEST_F(F4vFileWriterPeerTest, BoxLayoutKeepsOneMovieSizeAndAlternatesFragments) {
  const std::vector<FlvTag> av =
      MakeFlvTags(folder,
                  "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 "
                  "-c:v libx264 -bf 2 -x264opts b-pyramid=none:keyint=5 -pix_fmt yuv420p -c:a aac");
  WriteF4v(folder + "/av.f4v", av);
  const std::vector<FlvTag> audio =
      MakeFlvTags(folder, "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 60 -c:a libmp3lame");
  WriteF4v(folder + "/audio.f4v", audio);

  const IsoBoxWalk avWalk = WalkIsoBoxes(ReadFileBytes(folder + "/av.f4v"));
  const IsoBoxWalk audioWalk = WalkIsoBoxes(ReadFileBytes(folder + "/audio.f4v"));
  ASSERT_EQ(avWalk.error, "");
  ASSERT_EQ(audioWalk.error, "");
  for (const IsoBoxWalk* walk : {&avWalk, &audioWalk}) {
    const std::vector<std::string> top = TopLevelTypes(*walk);
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(top[0], "ftyp");
    EXPECT_EQ(top[1], "moov");
    // Counting from index 2, each mdat stands at an even index and its moof follows at the odd
    // one. The even total checked next means that the last mdat has its moof as well.
    for (std::size_t i = 2; i < top.size(); ++i) EXPECT_EQ(top[i], i % 2 == 0 ? "mdat" : "moof") << i;
    EXPECT_EQ(top.size() % 2, 0u);
    // Every variable part sits in a budget of one size.
    for (const IsoBox& box : walk->boxes) {
      // The terms are the 12-byte full box header, the 4-byte entry count, 200 entries of 1126
      // bytes (225200) and 8 more bytes. The sum is the same for each track, however many entries
      // are in use.
      if (box.type == "stsd") { EXPECT_EQ(box.size, 12 + 4 + 225200 + 8u); }
      if (box.type == "avc1" || box.type == "VP6F") { EXPECT_EQ(box.size, 1126u); }
      if (box.type == "mvex") { EXPECT_EQ(box.size, 112u); }
      if (box.type == "udta") { EXPECT_EQ(box.size, FindBox(avWalk, "udta")->size); }
    }
  }
  // A 60 s MP3 recording (2297 frames) needs two fragments of up to 2000 frames.
  EXPECT_EQ(TopLevelTypes(audioWalk).size(), 6u);
  EXPECT_EQ(FindBox(avWalk, "moov")->size, FindBox(audioWalk, "moov")->size);
  EXPECT_EQ(FindBox(avWalk, "mfra"), nullptr);
  // The audio file's first slot is a "skip" as large as the video track and its own "skip".
  const IsoBox* videoTrack = FindBox(avWalk, "trak");
  const IsoBox* audioMvex = FindBox(audioWalk, "mvex");
  ASSERT_NE(videoTrack, nullptr);
  ASSERT_NE(audioMvex, nullptr);
  // FindBox points into the `boxes` vector, so subtracting its start gives the index of mvex. The
  // loop then passes the deeper boxes inside mvex and stops at the next direct child of moov,
  // which has depth 1.
  std::size_t next = std::size_t(audioMvex - audioWalk.boxes.data()) + 1;
  while (next < audioWalk.boxes.size() && audioWalk.boxes[next].depth != 1) ++next;
  ASSERT_LT(next, audioWalk.boxes.size());
  const IsoBox& slot = audioWalk.boxes[next];
  EXPECT_EQ(slot.type, "skip");
  EXPECT_EQ(slot.size, videoTrack->size + 8);

  // ffprobe reads the same boxes.
  for (const std::string name : {"av.f4v", "audio.f4v"}) {
    const auto traced = TracedBoxes(folder + "/" + name);
    const IsoBoxWalk& walk = name == "av.f4v" ? avWalk : audioWalk;
    // Without a minimum, the loop below would pass on an empty trace without checking a single
    // box.
    EXPECT_GT(traced.size(), 20u);
    // Matches on type and size together, not on position or count.
    for (const auto& [type, size] : traced)
      EXPECT_TRUE(std::any_of(walk.boxes.begin(), walk.boxes.end(),
                              [&](const IsoBox& box) { return box.type == type && box.size == size; }))
          << name << ": " << type << " " << size;
  }
}

// The recording is written twice: once whole, to measure where its media begins and ends, and once
// in a child process whose file size limit makes a write fail. The parent then reads what the
// child left on disk.
TEST_F(F4vFileWriterPeerTest, AWriteFailingAtTheSizeLimitFailsLaterPacketsAndLeavesReadableFragments) {
  const std::vector<FlvTag> tags = MakeFlvTags(folder,
                                               "-f lavfi -i testsrc=size=320x240:rate=25 -t 8 -c:v libx264 "
                                               "-x264opts keyint=2 -pix_fmt yuv420p");
  ASSERT_FALSE(tags.empty());
  // The limit falls halfway through the media of the whole recording.
  const std::string path = folder + "/limited.f4v";
  WriteF4v(path, tags);
  const IsoBoxWalk whole = WalkIsoBoxes(ReadFileBytes(path));
  const IsoBox* movie = FindBox(whole, "moov");
  ASSERT_NE(movie, nullptr);
  // All bytes after moov count as media. With a moov of 600,000 bytes at offset 32 in a file of
  // 1,000,032, media is 400,000 and the limit below becomes 800,032.
  const uint64_t media = std::filesystem::file_size(path) - movie->offset - movie->size;
  const rlim_t size = rlim_t(movie->offset + movie->size + media / 2);
  // A lowered hard limit can't be raised again by an ordinary process, so it is set in a child and
  // the test process keeps its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process at the limit. Ignoring it makes the write return an
    // error instead, which the writer can then report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{size, size};
    setrlimit(RLIMIT_FSIZE, &limit);
    // gtest failures recorded in the child would not reach the parent, so the child uses no
    // assertions and reports by exit code.
    F4vFileWriter writer;
    writer.Open(Wide(path).c_str());
    FileInfo info{};
    info.videoPresent = true;
    writer.Configure(&info);
    bool failed = false;
    for (const FlvTag& tag : tags) {
      const bool ok =
          writer.WritePacket(2, 0, tag.body.data(), uint32_t(tag.body.size()), tag.timestamp) == S_OK;
      if (failed && ok) _exit(4);  // a packet after the failure reported as written
      // Once set, `failed` stays set, so the check above applies to all the packets after the
      // first failure.
      failed = failed || !ok;
    }
    writer.Close();
    // _exit ends the child on the spot. Returning into gtest would run the fixture's destructor
    // and delete the folder that the parent still has to read.
    _exit(failed ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no write reached the limit, 4: success after a failure";
  const std::vector<std::string> lines =
      Lines(Probe("-select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0", path));
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  // Fragments finished before the limit must survive, while the upper bound shows that the
  // recording really was cut short.
  EXPECT_GT(std::stoul(lines[0]), 20u);
  EXPECT_LT(std::stoul(lines[0]), MediaTags(tags, 9));
  std::string output;
  // This run has no -xerror and its output isn't compared, so messages about the cut end are
  // allowed as long as ffmpeg exits with 0.
  EXPECT_EQ(RunCommand("ffmpeg -v error -i " + path + " -f null -", &output), 0) << output;
}

}  // namespace
}  // namespace lvtest
