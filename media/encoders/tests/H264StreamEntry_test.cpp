// The records of one H.264 stream: chunks filling them as FLV AVC bodies and the composition
// times that the slice classes give, in decode order as the encoder hands them over.
#include "media/encoders/H264StreamEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using ryxds::H264StreamEntry;

// A sample over a byte buffer, enough for the records.
class BufferSample final : public IMediaSample {
 public:
  explicit BufferSample(LONG size) : m_bytes(std::size_t(size)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ULONG(++m_references); }
  ULONG Release() override {
    const LONG left = --m_references;
    if (left == 0) delete this;
    return ULONG(left);
  }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = m_bytes.data();
    return S_OK;
  }
  LONG GetSize() override { return LONG(m_bytes.size()); }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
  HRESULT SetSyncPoint(BOOL sync) override {
    m_sync = sync;
    return S_OK;
  }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(BOOL) override { return S_OK; }
  LONG GetActualDataLength() override { return m_length; }
  HRESULT SetActualDataLength(LONG length) override {
    m_length = length;
    return S_OK;
  }
  HRESULT GetMediaType(AM_MEDIA_TYPE**) override { return S_FALSE; }
  HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

  std::vector<BYTE> m_bytes;
  LONG m_length = 0;
  bool m_sync = false;

 private:
  std::atomic<LONG> m_references{0};
};

// A chunk as the encoder hands it over: a 4-byte prefix, then one slice NAL unit.
std::vector<std::uint8_t> Chunk(char kind) {
  switch (kind) {
    case 'I': return {0, 0, 0, 2, 0x65, 0x88};
    case 'P': return {0, 0, 0, 2, 0x41, 0xC0};
    default: return {0, 0, 0, 2, 0x01, 0xA0};  // B
  }
}

// Queues one record per start time (milliseconds), feeds the configuration and then the frames
// of `decodeOrder` (R: the encoder reopens), and returns the composition time of every completed record in delivery order
// ("c" for the configuration).
std::vector<std::string> CompositionTimes(const std::vector<int>& startsMs, const std::string& decodeOrder) {
  H264StreamEntry entry(nullptr);
  std::vector<ComPtr<BufferSample>> samples;
  auto queue = [&](int ms) {
    samples.emplace_back(new BufferSample(64));
    entry.Queue(samples.back(), REFERENCE_TIME(ms) * 10000, 0);
  };
  queue(0);  // the priming record
  for (int ms : startsMs) queue(ms);
  const std::vector<std::uint8_t> configuration = {0, 0, 0, 0, 1, 66, 0, 31};
  EXPECT_TRUE(entry.Fill(configuration.data(), int(configuration.size()), true, 0, 1));
  for (char kind : decodeOrder) {
    if (kind == 'R') {
      entry.CompleteWaiting();
      continue;
    }
    const std::vector<std::uint8_t> chunk = Chunk(kind);
    EXPECT_TRUE(entry.Fill(chunk.data(), int(chunk.size()), false, 0, 1));
  }
  std::vector<H264StreamEntry::Delivery> out;
  entry.Collect(entry.ReadyCount(), out);
  std::vector<std::string> times;
  for (auto& d : out) {
    BYTE* body = nullptr;
    d.sample->GetPointer(&body);
    if (body[0] == 0) {
      times.push_back("c");
      continue;
    }
    EXPECT_EQ(d.sample->GetActualDataLength(), 10);
    EXPECT_EQ(body[7], 2) << "NAL length";
    const int ct = (int(std::int8_t(body[1])) << 16) | (body[2] << 8) | body[3];
    times.push_back(std::to_string(ct));
  }
  return times;
}

TEST(H264StreamEntryTest, CompositionTimesFollowFromTheNextReferenceFrame) {
  struct Case {
    const char* name;
    std::vector<int> starts;
    std::string decodeOrder;  // the last frame stays held: it is classified by the next one
    std::vector<std::string> times;
  };
  const Case cases[] = {
      // Each P frame gets the distance to the next frame: presentation order is decode order.
      {"I and P", {0, 40, 80, 120, 160}, "IPPPP", {"c", "0", "40", "40"}},
      {"I at 500 ms into the run", {500, 540, 580}, "IPP", {"c", "500"}},
      // The first P is shown when the second P is decoded; the B frames keep 0.
      {"I P B B P", {0, 40, 80, 120, 160, 200}, "IPBBPP", {"c", "0", "120", "0", "0"}},
      // An IDR after a P with B frames behind it closes the group.
      {"P B B then IDR", {0, 40, 80, 120, 160, 200}, "IPBBIP", {"c", "0", "120", "0", "0", "40"}},
      // An IDR straight after a waiting P: the P gets its distance from the frame before.
      {"P then IDR", {0, 40, 80, 120, 160}, "IPPIP", {"c", "0", "40", "40", "40"}},
      // A reopened encoder: what waits is shown one frame step on, before the new IDR frame.
      {"reopened after P", {0, 40, 80, 120, 160}, "IPPRIP", {"c", "0", "40", "40", "40"}},
      {"reopened after P B P", {0, 40, 80, 120}, "IPBPR", {"c", "0", "80", "0", "40"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CompositionTimes(c.starts, c.decodeOrder), c.times) << c.name;
}

TEST(H264StreamEntryTest, RecordsAreDeliveredInInputOrderOnlyOnceComplete) {
  H264StreamEntry entry(nullptr);
  std::vector<ComPtr<BufferSample>> samples;
  for (int i = 0; i < 3; ++i) {
    samples.emplace_back(new BufferSample(16));
    entry.Queue(samples.back(), i * 400000, 0);
  }
  const std::vector<std::uint8_t> p = Chunk('P');
  EXPECT_FALSE(entry.Fill(p.data(), 0, false, 0, 1)) << "an empty chunk";
  const std::vector<std::uint8_t> i = Chunk('I');
  EXPECT_TRUE(entry.Fill(i.data(), int(i.size()), false, 0, 1));
  EXPECT_EQ(entry.ReadyCount(), 0) << "held until the next frame";
  EXPECT_TRUE(entry.Fill(p.data(), int(p.size()), false, 0, 1));
  EXPECT_EQ(entry.ReadyCount(), 1);
  EXPECT_TRUE(samples[0]->m_sync);
  // A frame that does not fit its buffer goes out empty in its place.
  const std::vector<std::uint8_t> large(20, 0x41);
  EXPECT_TRUE(entry.Fill(large.data(), int(large.size()), false, 0, 1));
  EXPECT_FALSE(entry.Fill(p.data(), int(p.size()), false, 0, 1)) << "no record left";
  entry.CompleteWaiting();
  std::vector<H264StreamEntry::Delivery> out;
  entry.Collect(5, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].sample.get(), samples[0].get());
  EXPECT_EQ(out[2].sample->GetActualDataLength(), 0);
  EXPECT_EQ(entry.ReadyCount(), 0);
}

}  // namespace
