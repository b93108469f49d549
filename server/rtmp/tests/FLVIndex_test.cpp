// FLV index files from hand-made FLV files: the exact bytes of an index, truncated and damaged
// media, stale index files, files past 4 GiB, the keyframe search and onMetaData.
#include "FLVIndex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>
#include <fstream>
#include <iterator>

#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "FlvBuilder.h"
#include "NWMP/NWBufferStream.h"
#include "PPacket.h"
#include "TempFolder.h"

namespace {

using namespace FLVUtils;
using RTMPTest::FlvBuilder;
using RTMPTest::kTinyAacConfig;
using RTMPTest::kTinyAvcConfig;
using RTMPTest::TinyFlv;

// Checks FLVIndex through real files: a test lays down an FLV in a folder of its own, runs
// BuildIndex or Load on it, then compares the index file's bytes or asks the loaded object for
// records, sequence headers, a keyframe or an onMetaData packet. One index is spelled out by hand,
// so its layout is pinned apart from the code that writes it. Media must be complete on disk
// before the index runs, and an index left by an earlier pass must go before a build that expects
// 0. This fixed modification time is stored in the index, which counts as stale once the media's
// time differs.
constexpr int64_t kModified = 1700000000;

// Keyframe-only H.263 video at the given times.
FlvBuilder KeyframesAt(const std::vector<uint32_t>& times)
{
    FlvBuilder flv;
    // In the first body byte 0x12 the high nibble 1 marks a keyframe and the low nibble 2 is
    // H.263, a codec without a sequence header.
    for (uint32_t t : times) flv.AddTag(9, t, {0x12, 0, 0, 0x84, 0, 0, 0, 0, 0, 0});
    return flv;
}

// Collects expected index bytes in call order; each call returns the object so that fields chain.
// The file's prefix is big-endian and its records little-endian, so both writers are needed.
class Expected {
public:
    Expected& BE(uint64_t value, int bytes)
    {
        // The highest byte goes first: BE(422, 4) appends 00 00 01 A6. The value is 64 bits wide,
        // so the shift stays defined for fields of up to 8 bytes.
        for (int i = bytes - 1; i >= 0; --i) m_bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    Expected& LE(uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) m_bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    Expected& Raw(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // type, timestamp, since previous, body position, body size, keyframe, previous tag size, number
    Expected& Record(uint8_t type, uint32_t ts, uint32_t since, uint64_t position, uint32_t size, uint8_t key,
                     uint32_t previous, uint32_t number)
    {
        // One record is 40 bytes. The zero runs at offsets 0, 5 and 29 are reserved; they put the
        // 8-byte position at offset 16 and the previous tag size at 32.
        return LE(0, 4).LE(type, 1).LE(0, 3).LE(ts, 4).LE(since, 4).LE(position, 8).LE(size, 4).LE(key, 1).LE(0, 3)
            .LE(previous, 4).LE(number, 4);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that can't be opened yields an empty vector, not an error, so callers check the size
    // before they index into the result.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Replaces the old content. The temporary stream closes at the end of this statement, so the
    // bytes are written out before an index opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class FLVIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs with empty paths.
        ASSERT_TRUE(m_dir.IsValid());
        m_media = m_dir.File("tiny.flv");
        m_index = m_media + ".idx";
    }
    bool Exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

    NW::test::TempFolder m_dir;
    std::string m_media;
    std::string m_index;
};

TEST_F(FLVIndexTest, TinyFileIndexEqualsHandWrittenBytes)
{
    ASSERT_TRUE(TinyFlv().Save(m_media, kModified));
    FLVIndex index;
    ASSERT_EQ(index.BuildIndex(m_media.c_str(), m_index.c_str(), false), 0);

    Expected expected;
    // 422 is the length of the whole index: a 70-byte prefix, six records of 40 (240), the AAC
    // header's record with its 4 bytes (44) and the AVC header's with its 28 (68).
    expected.Raw({'I', 'D', 'X', 3, 5}).BE(kModified, 8).BE(422, 4);
    // file size, video, audio, duration, last video time, height, width, video codec, video rate,
    // frame rate, audio codec, sample rate, sample size, stereo, video tags, keyframes, records, AAC, AVC
    expected.BE(0, 8).BE(1, 1).BE(1, 1).BE(12345, 4).BE(80, 4).BE(46, 2).BE(62, 2).BE(7, 1).BE(0, 4).BE(50, 2)
        .BE(10, 1).BE(44100, 4).BE(16, 4).BE(1, 1).BE(4, 4).BE(3, 4).BE(6, 4).BE(1, 1).BE(1, 1);
    // Each body starts 15 bytes after the last one ends, past a 4-byte tag size and an 11-byte tag
    // header: 45 + 4 + 15 = 64. The time since previous counts within one type: audio at 23 has
    // 23, video at 80 has 40 after the video at 40. The previous tag size is that of the tag just
    // before, whatever its type: 17 ahead of record 0 belongs to a tag that has no record.
    expected.Record(8, 0, 0, 45, 4, 0, 17, 0)
        .Record(9, 0, 0, 64, 28, 1, 15, 1)
        .Record(9, 0, 0, 107, 9, 1, 39, 2)
        .Record(8, 23, 23, 131, 4, 0, 20, 3)
        .Record(9, 40, 40, 150, 7, 0, 15, 4)
        .Record(9, 80, 40, 172, 7, 1, 18, 5);
    // The records of the two sequence headers come again after the list, audio first, each
    // followed by its body.
    expected.Record(8, 0, 0, 45, 4, 0, 17, 0).Raw(kTinyAacConfig);
    expected.Record(9, 0, 0, 64, 28, 1, 15, 1).Raw(kTinyAvcConfig);
    EXPECT_EQ(ReadFile(m_index), expected.Bytes());
}

TEST_F(FLVIndexTest, LoadedIndexServesRecordsHeadersAndStreamLength)
{
    ASSERT_TRUE(TinyFlv().Save(m_media));
    FLVIndex index;
    // Tests that go on to query the object pass true here; those that only look at the file or the
    // return value pass false.
    ASSERT_EQ(index.BuildIndex(m_media.c_str(), m_index.c_str(), true), 0);
    ASSERT_EQ(index.RecordCount(), 6u);
    EXPECT_EQ(index.Record(5)->m_timestamp, 80u);
    EXPECT_EQ(index.Record(6), nullptr);
    RTMP::PPacket packet;
    // False asks for the video header, true for the audio one. The same packet is filled again
    // below, so its length must then be that of the AAC config.
    ASSERT_EQ(index.GetSeqHeader(packet, false), 1);
    EXPECT_EQ(packet.m_header.type, 9u);
    std::vector<uint8_t> body(packet.m_payload.GetReadable());
    packet.m_payload.Peek(body.data(), uint32_t(body.size()));
    EXPECT_EQ(body, kTinyAvcConfig);
    ASSERT_EQ(index.GetSeqHeader(packet, true), 1);
    EXPECT_EQ(packet.m_header.length, kTinyAacConfig.size());
    // The length is 12345 although the last video tag is at 80, so it doesn't come from the last
    // video time.
    EXPECT_EQ(GetStreamLength(m_media.c_str()), 12345);

    FlvBuilder videoOnly = KeyframesAt({0, 40});
    ASSERT_TRUE(videoOnly.Save(m_dir.File("plain.flv")));
    FLVIndex plain;
    ASSERT_EQ(plain.BuildIndex(m_dir.File("plain.flv").c_str(), m_dir.File("plain.flv.idx").c_str(), true), 0);
    // H.263 video without audio has no sequence header of either kind, and the answer is 0 instead
    // of 1.
    EXPECT_EQ(plain.GetSeqHeader(packet, true), 0);
    EXPECT_EQ(plain.GetSeqHeader(packet, false), 0);
}

TEST_F(FLVIndexTest, TruncatedLastTagIsLeftOutAndCountsMatchTheRecords)
{
    FlvBuilder flv = TinyFlv();
    std::vector<uint8_t> bytes = flv.Bytes();
    // Cut inside the last video tag (body at 172, 7 bytes): the data tag after it goes too.
    bytes.resize(175);
    // 175 bytes keep 3 of the last video body's 7. That tag was a keyframe, so records, video tags
    // and keyframes each drop by one, and the duration falls from 12345 to 40, the time of the
    // last whole video tag.
    WriteFile(m_media, bytes);
    FLVIndex index;
    ASSERT_EQ(index.BuildIndex(m_media.c_str(), m_index.c_str(), true), 0);
    EXPECT_EQ(index.RecordCount(), 5u);
    EXPECT_EQ(index.Header().records, 5u);
    EXPECT_EQ(index.Header().videoTags, 3u);
    EXPECT_EQ(index.Header().keyframes, 2u);
    EXPECT_EQ(index.Header().duration, 40u);
}

TEST_F(FLVIndexTest, StaleOrDamagedIndexFilesAreRebuilt)
{
    struct Case {
        const char* what;
        // Gets the media path and the index bytes, so that a case can spoil either side; changed
        // index bytes reach the disk only after the call.
        std::function<void(const std::string& media, std::vector<uint8_t>& idx)> spoil;
    };
    const std::vector<Case> cases = {
        {"media touched", [](const std::string& media, std::vector<uint8_t>&) {
             utimbuf times{kModified + 5, kModified + 5};
             utime(media.c_str(), &times);
         }},
        {"media appended", [](const std::string& media, std::vector<uint8_t>&) {
             FlvBuilder more;
             more.AddTag(9, 120, {0x27, 1, 0, 0, 0, 0x41});
             // A builder's bytes open with the 13-byte file start (9-byte header and a zero tag
             // size). Skipping it appends just the tag.
             std::ofstream(media, std::ios::binary | std::ios::app)
                 .write(reinterpret_cast<const char*>(more.Bytes().data()) + 13, std::streamsize(more.Bytes().size() - 13));
         }},
        {"wrong version", [](const std::string&, std::vector<uint8_t>& idx) { idx[3] = 2; }},
        {"wrong length", [](const std::string&, std::vector<uint8_t>& idx) { idx.push_back(0); }},
        {"wrong magic", [](const std::string&, std::vector<uint8_t>& idx) { idx[0] = 'X'; }},
        {"cut prefix", [](const std::string&, std::vector<uint8_t>& idx) { idx.resize(10); }},
    };
    for (const Case& c : cases) {
        // Media and index are made anew for each case, since some cases change the media itself.
        ASSERT_TRUE(TinyFlv().Save(m_media, kModified));
        unlink(m_index.c_str());
        ASSERT_EQ(FLVIndex().BuildIndex(m_media.c_str(), m_index.c_str(), false), 0);
        std::vector<uint8_t> idx = ReadFile(m_index);
        // A mark in a reserved byte of the first record shows whether the file was written again.
        idx[70] = 0x5a;
        // Must follow the mark: the cut case leaves 10 bytes, and setting byte 70 after that would
        // write out of range.
        c.spoil(m_media, idx);
        WriteFile(m_index, idx);
        FLVIndex index;
        ASSERT_EQ(index.Load(m_media.c_str(), m_index.c_str(), true), 0) << c.what;
        std::vector<uint8_t> now = ReadFile(m_index);
        ASSERT_GT(now.size(), 70u) << c.what;
        EXPECT_EQ(now[70], 0) << c.what;
        // A lower bound, because the appended tag can add a record to the usual six.
        EXPECT_GE(index.RecordCount(), 6u) << c.what;
    }
}

TEST_F(FLVIndexTest, CurrentIndexIsKeptAlsoForACopyWithItsTimeKept)
{
    ASSERT_TRUE(TinyFlv().Save(m_media, kModified));
    ASSERT_EQ(FLVIndex().BuildIndex(m_media.c_str(), m_index.c_str(), false), 0);
    std::vector<uint8_t> idx = ReadFile(m_index);
    idx[70] = 0x5a;  // reserved: readers ignore it
    std::string copy = m_dir.File("copy.flv");
    // Same bytes and same time under another path: the index made for the first file must count as
    // current for the copy.
    ASSERT_TRUE(TinyFlv().Save(copy, kModified));
    WriteFile(copy + ".idx", idx);
    FLVIndex index;
    ASSERT_EQ(index.Load(copy.c_str(), (copy + ".idx").c_str(), true), 0);
    // The mark is still there, so Load read the file without writing it again.
    EXPECT_EQ(ReadFile(copy + ".idx"), idx);
    EXPECT_EQ(index.RecordCount(), 6u);
    // 39 instead of 0 tells that a current index was already there.
    EXPECT_EQ(FLVIndex().BuildIndex(copy.c_str(), (copy + ".idx").c_str(), false), 39);
}

TEST_F(FLVIndexTest, FileThatIsNoFlvHasNoLengthAndLeavesNoIndex)
{
    WriteFile(m_media, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(GetStreamLength(m_media.c_str()), -1);
    EXPECT_FALSE(Exists(m_index));
    // A build on a file without the FLV signature fails with 30 and must leave no partial index
    // behind.
    EXPECT_EQ(FLVIndex().BuildIndex(m_media.c_str(), m_index.c_str(), false), 30);
    EXPECT_FALSE(Exists(m_index));
    EXPECT_EQ(GetStreamLength(m_dir.File("absent.flv").c_str()), -1);
    EXPECT_FALSE(Exists(m_dir.File("absent.flv.idx")));
}

TEST_F(FLVIndexTest, BodiesPast4GiBKeepTheHighHalfOfTheirPosition)
{
    // A sparse file: tags of 16 MiB bodies that are never written, then one past 4 GiB.
    FlvBuilder head;
    std::ofstream out(m_media, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.Bytes().data()), 13);
    const uint32_t body = 0xFFFFFF;
    uint64_t position = 13;
    uint32_t ts = 0;
    auto tag = [&](uint32_t size) {
        // Size and time are 24-bit big-endian fields, then the time's high byte and the stream id,
        // both zero. The 257 tags end at 10240 ms, so the high byte isn't needed.
        const uint8_t header[11] = {9, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(ts >> 16),
                                    uint8_t(ts >> 8), uint8_t(ts), 0, 0, 0, 0};
        // Seeking past the end leaves a hole that reads as zeros. Only the tag header, the first
        // body byte and the tag size are written, so the file needs little disk space where holes
        // are supported.
        out.seekp(std::streamoff(position));
        out.write(reinterpret_cast<const char*>(header), 11);
        const uint8_t key[1] = {0x12};
        out.write(reinterpret_cast<const char*>(key), 1);
        position += 11 + size;
        const uint8_t previous[4] = {uint8_t((size + 11) >> 24), uint8_t((size + 11) >> 16), uint8_t((size + 11) >> 8),
                                     uint8_t(size + 11)};
        out.seekp(std::streamoff(position));
        out.write(reinterpret_cast<const char*>(previous), 4);
        position += 4;
        ts += 40;
    };
    while (position < (uint64_t(1) << 32)) tag(body);
    // Taken before the call, which moves the position on. 256 large tags of 16777230 bytes after
    // the 13-byte start put this body at 2^32 + 3608: high half 1, low half 3608.
    uint64_t last = position + 11;
    tag(16);
    out.close();
    ASSERT_TRUE(out.good() || !out.bad());
    FLVIndex index;
    ASSERT_EQ(index.BuildIndex(m_media.c_str(), m_index.c_str(), true), 0);
    const FLVTag* record = index.Record(index.RecordCount() - 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_positionHigh, 1u);
    EXPECT_EQ(record->Position(), last);
}

TEST_F(FLVIndexTest, FindKeyframeChoosesTheNearestWithTiesByWalk)
{
    struct Case {
        std::vector<uint32_t> keyframes;
        int64_t time;
        uint32_t chosen;  // its timestamp
    };
    const std::vector<uint32_t> a = {0, 8000, 9000, 9500, 10000};
    const std::vector<uint32_t> b = {0, 1000, 2000, 3000, 10000};
    // Times outside the range give the first or last keyframe. A tie can go either way: 4000 lies
    // midway between 0 and 8000 and gives the later, 6500 midway between 3000 and 10000 and gives
    // the earlier. A change to the search must keep both.
    const Case cases[] = {
        {a, -1000, 0},     {a, INT32_MIN, 0}, {a, 0, 0},          {a, 10000, 10000}, {a, 25000, 10000},
        {a, 9000, 9000},   {a, 3000, 0},      {a, 4000, 8000},    {a, 9250, 9500},   {b, 6500, 3000},
        {b, 6600, 10000},  {b, 1000, 1000},   {b, 1499, 1000},    {b, 1500, 1000},   {{5000}, 0, 5000},
        {{0, 0}, 7, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(KeyframesAt(c.keyframes).Save(m_media));
        // Without this, the index of the pass before could still count as current and the build
        // would not return 0.
        unlink(m_index.c_str());
        FLVIndex index;
        ASSERT_EQ(index.BuildIndex(m_media.c_str(), m_index.c_str(), true), 0);
        // Out of range for these small files, so a result that was not set shows up as a null
        // record below.
        uint32_t record = 99;
        ASSERT_EQ(index.FindKeyframe(c.time, record), 0);
        ASSERT_NE(index.Record(record), nullptr);
        EXPECT_EQ(index.Record(record)->m_timestamp, c.chosen) << "time " << c.time;
    }
    FlvBuilder audio;
    audio.AddTag(8, 0, {0x2e, 1});
    ASSERT_TRUE(audio.Save(m_media));
    unlink(m_index.c_str());
    FLVIndex index;
    ASSERT_EQ(index.BuildIndex(m_media.c_str(), m_index.c_str(), true), 0);
    uint32_t record = 0;
    // With audio alone there is no keyframe to choose, and the search fails with 30.
    EXPECT_EQ(index.FindKeyframe(0, record), 30);
}

TEST_F(FLVIndexTest, MetaDataDurationFollowsTheFourLengthRules)
{
    ASSERT_TRUE(TinyFlv().Save(m_media));
    FLVIndex index;
    ASSERT_EQ(index.BuildIndex(m_media.c_str(), m_index.c_str(), true), 0);
    struct Case {
        int32_t start, duration;
        double seconds;
    };
    // The file lasts 12345 ms, and seconds are cut, not rounded, to hundredths: from 5000 there
    // remain 7345 ms, told as 7.34. A length above zero that fits is told as it is, zero or -1
    // gives the rest, a start at or past the end gives 0, and a negative start gives the whole
    // file.
    const Case cases[] = {
        {5000, 0, 7.34},  {5000, 3000, 3.0}, {20000, 100, 0},  {12345, 100, 0}, {0, 5000, 5.0},
        {-2, 99999, 12.34}, {5000, -1, 7.34}, {20000, -1, 0},   {-1, -1, 12.34}, {0, 0, 12.34},
    };
    for (const Case& c : cases) {
        RTMP::PPacket packet;
        ASSERT_EQ(index.BuildMetaData(c.start, c.duration, packet), 1);
        EXPECT_EQ(packet.m_header.type, 18u);
        EXPECT_EQ(packet.m_header.length, packet.m_payload.GetReadable());
        NW::NWBufferReader in(&packet.m_payload);
        // The payload holds two AMF values in a row, the name and then the table, so the reads
        // must keep this order. The test owns both and deletes them at the end of the pass.
        AMFUtils::AMFVar* name = AMFUtils::ReadValue(in);
        AMFUtils::AMFVar* info = AMFUtils::ReadValue(in);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(static_cast<AMFUtils::AMFString*>(name)->Text(), "onMetaData");
        auto* table = dynamic_cast<AMFUtils::AMFTable*>(info);
        ASSERT_NE(table, nullptr);
        auto* duration = dynamic_cast<AMFUtils::AMFNumber*>(table->Find("duration"));
        ASSERT_NE(duration, nullptr);
        EXPECT_NEAR(duration->Value(), c.seconds, 1e-9) << c.start << " " << c.duration;
        // The loop variable is a reference, so the address picks out the first case; names and
        // order don't depend on the range and are checked once.
        if (&c == &cases[0]) {
            std::vector<std::string> names;
            for (auto* entry = table->Entries().Begin(); entry != nullptr; entry = table->Entries().NextOf(entry))
                names.push_back(entry->m_name);
            EXPECT_EQ(names, (std::vector<std::string>{"duration", "height", "width", "videocodecid", "videodatarate",
                                                       "framerate", "audiocodecid", "audiosamplerate",
                                                       "audiosamplesize", "stereo", "filesize"}));
            EXPECT_EQ(static_cast<AMFUtils::AMFNumber*>(table->Find("width"))->Value(), 62);
            EXPECT_EQ(static_cast<AMFUtils::AMFNumber*>(table->Find("framerate"))->Value(), 50);
            EXPECT_EQ(table->Find("stereo")->TypeId(), AMFUtils::kAMFBool);
        }
        delete name;
        delete info;
    }
}

} // namespace
