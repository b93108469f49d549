// The F4V movie box tree: fixed sizes that let every part be rewritten in place, the sample
// entries with their reserves, the AAC descriptor bytes and the tag items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/filewriters/CWriteStream.h"
#include "media/filewriters/MovieBox.h"
#include "media/filewriters/SampleDescTypeBox.h"
#include "media/filewriters/tests/support/IsoBoxWalker.h"
#include "media/filewriters/tests/support/MemoryPort.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace Tolquin_New;

// Calls given the stream rewrite the part they change in the image at once, while calls given
// nullptr change only the object.
class MovieBoxTest : public ::testing::Test {
 public:
  // Writes the box, then a marker after it, as the file goes on after "moov".
  void WriteWithMarker(MovieBox& movie) {
    movie.Write(&stream);
    stream.WriteUInt32(0xDEADBEEF);
  }
  Bytes Image() {
    stream.Flush(false);
    return port.image;
  }
  std::unique_ptr<SampleDescTypeBox> Mp3Entry() {
    return std::make_unique<AudioSampleDescBox>(Fourcc(".mp3"), 2, 2, 44100, nullptr);
  }

  lvtest::MemoryPort port;
  Tolquin::CWriteStream stream{&port, u"memory"};
};

TEST_F(MovieBoxTest, TheMovieKeepsItsSizeWhateverTracksBecomeActive) {
  MovieBox audioOnly(0, 320, 240);
  WriteWithMarker(audioOnly);
  const uint64_t size = audioOnly.TotalSize();
  // The movie is already in the image here, so the entry and the activated track must go into
  // space it reserved; the marker right after it would show an overrun.
  ASSERT_TRUE(audioOnly.AddSampleEntry(&stream, kAudioTrack, Mp3Entry()));
  audioOnly.ActivateTrack(&stream, kAudioTrack);
  const Bytes image = Image();
  EXPECT_EQ(audioOnly.TotalSize(), size);
  ASSERT_EQ(image.size(), size + 4);
  EXPECT_EQ(Bytes(image.end() - 4, image.end()), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  const lvtest::IsoBoxWalk walk = lvtest::WalkIsoBoxes(image);
  EXPECT_NE(walk.error.find("overruns"), std::string::npos);  // the marker is no box
  ASSERT_NE(lvtest::FindBox(walk, "trak"), nullptr);
  EXPECT_NE(lvtest::FindBox(walk, ".mp3"), nullptr);

  MovieBox all(0, 320, 240);
  for (TrackKind kind : {kVideoTrack, kAudioTrack, kDataTrack}) all.ActivateTrack(nullptr, kind);
  // A dry run with all three tracks active gives the size of the movie that had none activated
  // when it was written.
  EXPECT_EQ(all.Write(nullptr), size);
}

TEST_F(MovieBoxTest, ALongerHandlerNameMovesNothingAfterTheMediaBox) {
  MovieBox movie(0, 320, 240);
  movie.SetHandlerName(kVideoTrack, "MainConcept");
  movie.ActivateTrack(nullptr, kVideoTrack);
  WriteWithMarker(movie);
  const Bytes before = Image();
  const lvtest::IsoBoxWalk walk = lvtest::WalkIsoBoxes(Bytes(before.begin(), before.end() - 4));
  ASSERT_EQ(walk.error, "");
  const lvtest::IsoBox* media = lvtest::FindBox(walk, "mdia");
  ASSERT_NE(media, nullptr);
  const uint64_t mediaEnd = media->offset + media->size;

  movie.SetHandlerName(kVideoTrack, "Sorenson H263 Handler");
  // SetHandlerName changes the object alone, and this writes it out. The name grows from 11 to 21
  // characters; the 10 more must be made up inside the media box, whose size and end stay put.
  movie.RewriteTrack(&stream, kVideoTrack);
  const Bytes after = Image();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(Bytes(after.begin() + long(mediaEnd), after.end()), Bytes(before.begin() + long(mediaEnd), before.end()));
  const std::string text(after.begin(), after.end());
  EXPECT_NE(text.find("Sorenson H263 Handler"), std::string::npos);
  EXPECT_EQ(lvtest::FindBox(lvtest::WalkIsoBoxes(Bytes(after.begin(), after.end() - 4)), "mdia")->size, media->size);
}

TEST_F(MovieBoxTest, VideoEntriesKeepOneSizeAroundTheirDecoderConfiguration) {
  const struct {
    std::size_t record;  // bytes of the decoder configuration record
    // A record costs its length and an 8-byte box header: 1032 - (32 + 8) = 992, which reaches 0
    // at 1024 bytes. Without a record there is no such box, and the whole 1032 remain.
    uint64_t skipPayload;
  } cases[] = {{0, 1032}, {32, 992}, {VideoSampleDescBox::kLargestRecord, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    VideoSampleDescBox entry(Fourcc("avc1"), 320, 240, "AVC Coding", Bytes(c.record, 0x42));
    lvtest::MemoryPort memory;
    Tolquin::CWriteStream out(&memory, u"memory");
    EXPECT_EQ(entry.Write(&out), VideoSampleDescBox::kEntrySize);
    out.Flush(false);
    // The skip box closes the entry, so its start is counted back from the end. For the 32-byte
    // record it is 8 + 992 = 1000 bytes long.
    const uint64_t skip = VideoSampleDescBox::kEntrySize - 8 - c.skipPayload;
    ASSERT_EQ(memory.image.size(), VideoSampleDescBox::kEntrySize);
    EXPECT_EQ(std::string(memory.image.begin() + long(skip) + 4, memory.image.begin() + long(skip) + 8), "skip");
    EXPECT_EQ(memory.image[skip + 2] << 8 | memory.image[skip + 3], int(c.skipPayload + 8));
    // The compressor name: a length byte and the text.
    EXPECT_EQ(memory.image[50], 10);
    EXPECT_EQ(std::string(memory.image.begin() + 51, memory.image.begin() + 61), "AVC Coding");
  }
}

TEST_F(MovieBoxTest, AacEntryCarriesTheConfigurationInFourByteLengthDescriptors) {
  const Bytes config{0x12, 0x10};
  AudioSampleDescBox aac(Fourcc("mp4a"), 2, 2, 44100, &config);
  AudioSampleDescBox mp3(Fourcc(".mp3"), 2, 2, 44100, nullptr);
  // One size with or without a configuration, so the choice of codec doesn't change the room an
  // entry takes.
  EXPECT_EQ(aac.Write(nullptr), mp3.Write(nullptr));
  aac.Write(&stream);
  const Bytes image = Image();
  // The two configuration bytes, 0x12 and 0x10, stand in a field of 5 and are filled up with three
  // zeros. Each descriptor length takes four bytes, the first three being 0x80 here.
  const Bytes esds{0x00, 0x00, 0x00, 0x36, 'e',  's',  'd',  's',  0,    0,    0,    0,    0x03, 0x80, 0x80, 0x80,
                   0x25, 0x00, 0x40, 0x10, 0x04, 0x80, 0x80, 0x80, 0x17, 0x40, 0x15, 0x00, 0x06, 0x00, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x80, 0x80, 0x80, 0x05, 0x12, 0x10, 0x00, 0x00, 0x00, 0x06,
                   0x80, 0x80, 0x80, 0x01, 0x02};
  ASSERT_GE(image.size(), 36 + esds.size());
  EXPECT_EQ(Bytes(image.begin() + 36, image.begin() + 36 + long(esds.size())), esds);
  // Channels, sample size in bytes, the rate as 16.16.
  EXPECT_EQ(Bytes(image.begin() + 24, image.begin() + 36), (Bytes{0, 2, 0, 2, 0, 0, 0, 0, 0xAC, 0x44, 0, 0}));
}

TEST_F(MovieBoxTest, EachTagTakesItsSizeOffTheReserve) {
  MovieBox movie(0, 320, 240);
  WriteWithMarker(movie);
  const uint64_t size = movie.TotalSize();
  const struct {
    const char* name;
    std::string value;
    std::string type;
    // Bytes of the value that are kept: 300 characters are cut to 254, and an empty value still
    // makes an item. An unknown name is accepted too, under a type of four zero bytes.
    std::size_t stored;
  } cases[] = {{"title", "News", "\xA9nam", 4},
               {"author", "Desk", "\xA9" "art", 4},
               {"description", std::string(300, 'd'), "desc", 254},
               {"keywords", "", "keyw", 0},
               {"unknown", "x", std::string(4, '\0'), 1}};
  uint64_t reserve = 10320;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(movie.AddTag(&stream, c.name, c.value));
    // An item is two nested boxes whose fixed part is 24 bytes. The first two tags take 28 each,
    // so the reserve goes from 10320 to 10292 to 10264; the cut description takes 278.
    reserve -= 24 + c.stored;
    const Bytes image = Image();
    EXPECT_EQ(movie.TotalSize(), size);
    EXPECT_EQ(Bytes(image.end() - 4, image.end()), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    const lvtest::IsoBoxWalk walk = lvtest::WalkIsoBoxes(Bytes(image.begin(), image.end() - 4));
    ASSERT_EQ(walk.error, "");
    // The search for the reserve starts at the item list, since other parts of the tree use skip
    // boxes too.
    const std::size_t ilst = std::size_t(lvtest::FindBox(walk, "ilst") - walk.boxes.data());
    const lvtest::IsoBox* skip = lvtest::FindBox(walk, "skip", ilst);
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->size, reserve + 8);
    // The walk lists a parent before its children, so the newest item, its data box and the
    // reserve follow each other: the item is two places before the reserve.
    const lvtest::IsoBox& item = walk.boxes[std::size_t(skip - walk.boxes.data()) - 2];
    EXPECT_EQ(item.type, c.type);
    EXPECT_EQ(item.size, 24 + c.stored);
  }
}

TEST_F(MovieBoxTest, TagsBeyondTheReserveAndEntriesBeyondTheCapacityAreRefused) {
  MovieBox movie(0, 320, 240);
  int tags = 0;
  while (movie.AddTag(nullptr, "title", std::string(254, 't'))) ++tags;
  // Each takes 278 bytes, so 37 fit (10286) and the 34 bytes left are too few for another.
  EXPECT_EQ(tags, 10320 / (24 + 254));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(movie.AddSampleEntry(nullptr, kAudioTrack, Mp3Entry())) << i;
  EXPECT_TRUE(movie.Track(kAudioTrack).Descriptions().IsFull());
  EXPECT_FALSE(movie.AddSampleEntry(nullptr, kAudioTrack, Mp3Entry()));
  // The refused tag and entry leave the size untouched, equal to that of a movie with nothing
  // added.
  EXPECT_EQ(movie.Write(nullptr), MovieBox(0, 320, 240).Write(nullptr));
}

TEST_F(MovieBoxTest, DurationsAreRewrittenInPlaceAndTheMovieTakesTheLongest) {
  MovieBox movie(0, 320, 240);
  movie.ActivateTrack(nullptr, kVideoTrack);
  movie.ActivateTrack(nullptr, kAudioTrack);
  WriteWithMarker(movie);
  movie.UpdateDurations(&stream, kVideoTrack, 5000);
  // The audio is shorter, so the movie's duration must stay at 5000. The timescale is 1000, which
  // makes that 5 seconds.
  movie.UpdateDurations(&stream, kAudioTrack, 4000);
  const Bytes image = Image();
  const lvtest::IsoBoxWalk walk = lvtest::WalkIsoBoxes(Bytes(image.begin(), image.end() - 4));
  const auto field = [&](const lvtest::IsoBox* box, uint64_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | image[box->offset + offset + i];
    return value;
  };
  const lvtest::IsoBox* header = lvtest::FindBox(walk, "mvhd");
  EXPECT_EQ(field(header, 20), 1000u);
  EXPECT_EQ(field(header, 24), 5000u);
  const std::size_t audio = std::size_t(lvtest::FindBox(walk, "trak") - walk.boxes.data()) + 1;
  const uint32_t expected[] = {5000, 4000};
  for (int track = 0; track < 2; ++track) {
    const std::size_t from = track == 0 ? 0 : std::size_t(lvtest::FindBox(walk, "trak", audio) - walk.boxes.data());
    // Searching from a track's own index meets that track's header first. The offsets 28 and 24
    // belong to version 0 boxes, whose times are 4 bytes wide.
    EXPECT_EQ(field(lvtest::FindBox(walk, "tkhd", from), 28), expected[track]);
    EXPECT_EQ(field(lvtest::FindBox(walk, "mdhd", from), 24), expected[track]);
  }
}

}  // namespace
