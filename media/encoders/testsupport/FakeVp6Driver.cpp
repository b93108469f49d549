/*
 * Answers driver messages in place of a real codec so that tests can inspect what an encoder sent.
 * The static Proc finds the active object through a global pointer and passes the message to
 * Handle, which first logs a copy of it and then produces the answer. Compress applies the
 * configured delay, throw or failure before it writes any frame. One mutex guards the log, the
 * instance slots and the counters that messages change, and it is never held while another method
 * that takes it is called.
 */
#include "media/encoders/testsupport/FakeVp6Driver.h"

#include "media/encoders/CRyxVp6Encoder.h"
#include "media/framework/ParallelRegion.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace lvtest {

namespace {

// Proc is static and gets no object pointer, so this is its route to the driver.
std::atomic<FakeVp6Driver*> g_active{nullptr};

// Copies the bytes, so the log stays valid after the caller's record is gone. A null pointer gives
// an empty record.
template <typename T>
std::vector<std::uint8_t> BytesOf(LPARAM pointer, std::size_t size = sizeof(T)) {
  if (!pointer) return {};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pointer);
  return {bytes, bytes + size};
}

// memcpy is used because the frame's fields sit at odd offsets (1 and 5), where a direct 32-bit
// store could be misaligned.
void Put32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, 4); }

}  // namespace

// The vector is never resized after this, because the addresses of its 64 bytes are handed out as
// instance ids. Zero marks a free slot.
FakeVp6Driver::FakeVp6Driver() : m_instances(64, 0) { g_active = this; }

FakeVp6Driver::~FakeVp6Driver() {
  FakeVp6Driver* self = this;
  // Clears the pointer only while it still names this object, so destroying an older driver leaves
  // a newer one active. The exchange overwrites its first argument on a mismatch, hence the local
  // copy.
  g_active.compare_exchange_strong(self, nullptr);
}

LRESULT FakeVp6Driver::Proc(DWORD_PTR driverId, HDRVR, UINT message, LPARAM p1, LPARAM p2) {
  // Read once, so the null test and the call use the same pointer.
  FakeVp6Driver* driver = g_active;
  return driver ? driver->Handle(driverId, message, p1, p2) : 0;
}

LRESULT FakeVp6Driver::Handle(DWORD_PTR instance, UINT message, LPARAM p1, LPARAM p2) {
  std::vector<std::uint8_t> record;
  switch (message) {
    case DRV_OPEN: record = BytesOf<ICOPEN>(p2); break;
    // For this message p2 is the record's length in bytes, not a pointer.
    case ICM_SETSTATE: record = BytesOf<std::uint8_t>(p1, static_cast<std::size_t>(p2)); break;
    case vp6::VP6_SET_FRAME_TIME: record = BytesOf<std::uint8_t>(p1, 8); break;
    case vp6::VP6_SET_ALPHA: record = BytesOf<std::int32_t>(p1); break;
    case ICM_COMPRESS: record = BytesOf<vp6::Vp6CompressParams>(p1); break;
    case vp6::VP6_GET_PREVIEW_FRAME: record = BytesOf<LONG>(p2); break;  // the stream's position
    // The input header comes first and the output header follows it. A null header adds nothing,
    // so the length shows whether both were given.
    case ICM_COMPRESS_BEGIN: {
      record = BytesOf<BITMAPINFOHEADER>(p1);
      const std::vector<std::uint8_t> output = BytesOf<BITMAPINFOHEADER>(p2);
      record.insert(record.end(), output.begin(), output.end());
      break;
    }
    default: break;
  }
  {
    // Logging comes before the answer, so refused, failed and throwing calls are recorded too. The
    // scope ends the lock here because the cases below and Compress take the same non-recursive
    // mutex again.
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.push_back({instance, message, p2, std::move(record), ParallelDynamic()});
  }
  switch (message) {
    case DRV_OPEN: {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_failOpen) return 0;
      // Takes the first free slot, so an id can come back after a close, and Codes for that id
      // then covers both uses. With all 64 slots taken the open answers 0, like a refusal.
      for (std::uint8_t& slot : m_instances)
        if (!slot) {
          slot = 1;
          ++m_open;
          return reinterpret_cast<LRESULT>(&slot);
        }
      return 0;
    }
    case DRV_CLOSE: {
      std::lock_guard<std::mutex> guard(m_lock);
      if (instance) {
        *reinterpret_cast<std::uint8_t*>(instance) = 0;
        --m_open;
      }
      return 1;
    }
    case ICM_SETSTATE: {
      std::lock_guard<std::mutex> guard(m_lock);
      // Calls are counted across all instances. With {2} refused, the first call answers p2, the
      // second 0 and the third p2 again.
      const int call = ++m_settingsCalls;
      const bool refused = std::find(m_refusedSettings.begin(), m_refusedSettings.end(), call) != m_refusedSettings.end();
      return refused ? 0 : p2;
    }
    case vp6::VP6_GET_PREVIEW_FRAME: {
      // A grey picture of the destination's size.
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(p1);
      const auto* request = reinterpret_cast<const ryxds::Vp6PreviewRequest*>(p2);
      if (!header || !request || !request->buffer) return ICERR_ERROR;
      // The height can be negative for a top-down bitmap, hence abs. For 320 x -240 at 24 bits
      // this fills 320 * 240 * 24 / 8 = 230400 bytes.
      std::memset(request->buffer, 0x80, static_cast<std::size_t>(header->biWidth) * std::abs(header->biHeight) * header->biBitCount / 8);
      return 0;
    }
    case ICM_COMPRESS:
      // The size is checked before p1 is read as a compress record.
      if (static_cast<std::size_t>(p2) != sizeof(vp6::Vp6CompressParams)) return ICERR_BADSIZE;
      return Compress(*reinterpret_cast<const vp6::Vp6CompressParams*>(p1));
    default: return 0;
  }
}

LRESULT FakeVp6Driver::Compress(const vp6::Vp6CompressParams& params) {
  // The sleep is outside the lock, so compress calls on several threads can overlap.
  if (m_delay) std::this_thread::sleep_for(std::chrono::milliseconds(m_delay));
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Pending throws are used up before pending failures. Either way no output is touched.
    if (m_throws > 0) {
      --m_throws;
      throw std::runtime_error("fake codec fault");
    }
    if (m_failures > 0) {
      --m_failures;
      return -100;
    }
  }
  for (DWORD k = 0; k < params.streamCount; ++k) {
    auto* out = static_cast<std::uint8_t*>(params.lpOutput[k]);
    // Stream 2 gets 16 + 8 * 2 = 32 bytes of 0xA2, of which the first 9 are then overwritten by
    // position, frame number and size.
    const DWORD size = 16 + 8 * k;
    std::memset(out, static_cast<int>(0xA0 + k), size);
    out[0] = static_cast<std::uint8_t>(k);
    Put32(out + 1, static_cast<std::uint32_t>(params.lFrameNum));
    Put32(out + 5, size);
    params.lpbiOutput[k]->biSizeImage = size;
  }
  // Bit 0 of dwFlags asks for a key frame. The condition groups as (asked || first frame) ? key :
  // 0, and the one result covers all streams of the call.
  if (params.lpdwFlags) *params.lpdwFlags = (params.dwFlags & 1) || params.lFrameNum == 1 ? AVIIF_KEYFRAME : 0;
  return 0;
}

// Needs at least 9 readable bytes, and mirrors the layout that Compress writes.
FakeFrame FakeVp6Driver::ReadFrame(const std::uint8_t* bytes) {
  FakeFrame frame{bytes[0], 0, 0};
  std::memcpy(&frame.frameNumber, bytes + 1, 4);
  std::memcpy(&frame.size, bytes + 5, 4);
  return frame;
}

// Returns a copy taken under the lock, so a caller can walk it while other threads go on logging.
std::vector<DriverMessage> FakeVp6Driver::Messages() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_messages;
}

std::vector<UINT> FakeVp6Driver::Codes(DWORD_PTR instance) {
  std::vector<UINT> codes;
  for (const DriverMessage& m : Messages())
    if (!instance || m.instance == instance) codes.push_back(m.message);
  return codes;
}

std::vector<std::vector<std::uint8_t>> FakeVp6Driver::SettingsRecords() {
  std::vector<std::vector<std::uint8_t>> records;
  for (const DriverMessage& m : Messages())
    if (m.message == ICM_SETSTATE) records.push_back(m.record);
  return records;
}

int FakeVp6Driver::OpenInstances() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_open;
}

}  // namespace lvtest
