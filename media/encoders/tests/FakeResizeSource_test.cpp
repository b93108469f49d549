// The resize stand-in of the encoder tests: each frame arrives as one marked bundle naming a
// picture per stream, shared between streams of one size, with the frame's times.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "media/encoders/testsupport/FakeResizeSource.h"
#include "media/encoders/testsupport/SyntheticVideo.h"
#include "media/framework/InputPin.h"
#include "media/framework/InterfaceArray.h"
#include "media/framework/testsupport/CreateTestFilter.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// What one bundle named, read while it was being received.
struct Bundle {
  // Taken from the raw buffer with InterfaceArray::HasReferenceFlag before the array is loaded.
  bool marked;
  LONG length;
  LONG count;
  REFERENCE_TIME start;
  // Borrowed pointers, kept only so that a test can compare identities. No reference is taken, so
  // they must not be dereferenced once Receive has returned; the lengths, times and bytes are
  // copied out for that reason.
  std::vector<IMediaSample*> slots;
  std::vector<LONG> lengths;
  std::vector<REFERENCE_TIME> starts;
  std::vector<std::vector<BYTE>> pictures;
};

// A renderer that reads every bundle it gets; it offers a 1-byte prefix, as the encoders do.
class BundleReader final : public ryxcommon::DS::BaseFilter {
 public:
  BundleReader(IUnknown* outer, LONG* counter)
      : BaseFilter(outer, counter, GuidFromText("{0B8D3E1F-2C4A-4E6B-8F10-5A7C9D2E4B03}")) {
    m_input.Prefer();
  }
  int GetPinCount() override { return 1; }
  ryxcommon::DS::BasePin* GetPin(int index) override { return index == 0 ? &m_input : nullptr; }
  // Returns a copy made under the lock, so a test can poll it while Receive is still appending.
  std::vector<Bundle> Bundles() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bundles;
  }

 private:
  class Input final : public ryxcommon::DS::InputPin {
   public:
    explicit Input(BundleReader* reader) : InputPin(reader, u"Input"), m_reader(reader) {}
    void Prefer() { SetPreferredMediaTypes({MediaType(MEDIASUBTYPE_I420, 0, 0, 0)}); }
    // Any non-null type passes, so this pin never turns down a format the source offers.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override { return type ? S_OK : E_POINTER; }
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override {
      *properties = {-1, -1, -1, 1};
      return S_OK;
    }
    // Everything is read before the call returns, while the sample and the pictures it names are
    // still held by the caller. The lock covers only the append at the end.
    HRESULT Receive(IMediaSample* sample) override {
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      // Count and start are placeholders here and are filled in below; the three lists and the
      // pictures grow in step, one entry per slot.
      Bundle bundle{InterfaceArray::HasReferenceFlag(data), sample->GetActualDataLength(), 0, 0, {}, {}, {}, {}};
      REFERENCE_TIME stop;
      sample->GetTime(&bundle.start, &stop);
      const InterfaceArray array = InterfaceArray::Load(data);
      bundle.count = array.count;
      for (LONG i = 0; i < array.count; ++i) {
        IMediaSample* picture = array.samples[i];
        bundle.slots.push_back(picture);
        bundle.lengths.push_back(picture->GetActualDataLength());
        REFERENCE_TIME start;
        picture->GetTime(&start, &stop);
        bundle.starts.push_back(start);
        BYTE* bytes = nullptr;
        picture->GetPointer(&bytes);
        // Copies the actual data length, not the buffer's capacity, so a picture can be compared
        // whole with an expected frame.
        bundle.pictures.emplace_back(bytes, bytes + picture->GetActualDataLength());
      }
      std::lock_guard<std::mutex> guard(m_reader->m_lock);
      m_reader->m_bundles.push_back(std::move(bundle));
      return S_OK;
    }

   private:
    BundleReader* const m_reader;
  };

  std::mutex m_lock;
  std::vector<Bundle> m_bundles;
  Input m_input{this};
};

class FakeResizeSourceTest : public DShowTest {};

TEST_F(FakeResizeSourceTest, EachFrameIsOneBundleOfAPicturePerSize) {
  ResizeSourceSettings settings;
  settings.type = MediaType(MEDIASUBTYPE_I420, 64, 48, 333333);
  // The first and third sizes are equal, so those two slots must name the same sample and the
  // middle one another.
  settings.sizes = {{64, 48}, {32, 24}, {64, 48}};
  // The second gap is 666666, twice the first, so the times cannot come from adding a fixed step.
  settings.starts = {0, 333333, 999999};
  ComPtr<FakeResizeSource> source = FakeResizeSource::Create(settings);
  ComPtr<BundleReader> reader = CreateTestFilter<BundleReader>(nullptr);
  Add(ComPtr<IBaseFilter>(source.get()), u"Resize");
  Add(ComPtr<IBaseFilter>(reader.get()), u"Reader");
  ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(reader.get(), u"Input"), nullptr), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Within([&] { return reader->Bundles().size() == 3; }));
  control->Stop();
  const std::vector<Bundle> bundles = reader->Bundles();
  for (std::size_t n = 0; n < bundles.size(); ++n) {
    const Bundle& b = bundles[n];
    EXPECT_TRUE(b.marked);
    // The bundle's length is that of the whole fixed structure and does not vary with the three
    // slots used.
    EXPECT_EQ(b.length, LONG(sizeof(InterfaceArray)));
    // Fatal on a mismatch, because the checks below index the slots.
    ASSERT_EQ(b.count, 3);
    EXPECT_EQ(b.start, settings.starts[n]);
    EXPECT_EQ(b.slots[0], b.slots[2]);
    EXPECT_NE(b.slots[0], b.slots[1]);
    // I420 takes 12 bits a pixel: 4608 bytes for 64 x 48 and 1152 for 32 x 24.
    EXPECT_EQ(b.lengths, (std::vector<LONG>{64 * 48 * 3 / 2, 32 * 24 * 3 / 2, 64 * 48 * 3 / 2}));
    EXPECT_EQ(b.starts, (std::vector<REFERENCE_TIME>(3, settings.starts[n])));
    // The frame number is part of the pattern, so a picture left over from an earlier bundle would
    // not match.
    EXPECT_EQ(b.pictures[1], SyntheticFrame(MakeFourCC('I', '4', '2', '0'), 32, 24, int(n)));
  }
}

}  // namespace
}  // namespace lvtest
