/*
 * Plays a Y4M file as a camera and can write such a file from the test pattern. CreateInstance
 * parses the header and works out the frame layout once; the filter then opens the file itself and
 * computes each frame's offset from that layout. This needs every frame record to have the same
 * size, a bare mark followed by one picture.
 */
#include "engine/testsupport/Y4mCamera.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "media/capture/TestPattern.h"
#include "media/framework/MediaType.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace lvtest {

namespace {

constexpr char kFrameMark[] = "FRAME\n";
// Leaves out the terminating zero, so the mark counts 6 bytes.
constexpr long kFrameMarkBytes = sizeof kFrameMark - 1;

struct Y4mHeader {
  int width = 0, height = 0, rateNumerator = 0, rateDenominator = 1;
  long length = 0;  // up to and with its newline
};

bool ReadHeader(int file, Y4mHeader* header) {
  char text[256] = {};
  // pread takes its own offset, so it does not matter that the caller has moved the file position
  // to the end. Reading one byte less than the zeroed buffer keeps the text terminated; the header
  // line must fit in those 255 bytes.
  const ssize_t got = pread(file, text, sizeof text - 1, 0);
  if (got <= 0) return false;
  const char* end = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(got)));
  if (!end || std::strncmp(text, "YUV4MPEG2 ", 10) != 0) return false;
  const std::string line(text, static_cast<std::size_t>(end - text));
  // Every space starts a field whose first letter is its tag: "W640" gives width 640,
  // "F30000:1001" the rate as a fraction. Unlisted tags are skipped.
  for (std::size_t at = line.find(' '); at != std::string::npos; at = line.find(' ', at + 1)) {
    const char* field = line.c_str() + at + 1;
    if (*field == 'W') header->width = std::atoi(field + 1);
    if (*field == 'H') header->height = std::atoi(field + 1);
    if (*field == 'F') std::sscanf(field + 1, "%d:%d", &header->rateNumerator, &header->rateDenominator);
    // Compares the prefix only, so "C420jpeg" passes and "C422" does not; a header without this
    // field is accepted.
    if (*field == 'C' && std::strncmp(field + 1, "420", 3) != 0) return false;
  }
  header->length = static_cast<long>(end - text) + 1;
  return header->width > 0 && header->height > 0 && header->rateNumerator > 0 && header->rateDenominator > 0;
}

}  // namespace

HRESULT Y4mCamera::CreateInstance(const std::string& path, REFIID riid, void** ppv, std::atomic<long>* delivered) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return E_FAIL;
  Y4mHeader header;
  const off_t size = lseek(file, 0, SEEK_END);
  if (!ReadHeader(file, &header)) {
    close(file);
    return E_FAIL;
  }
  // I420 has a full-size luma plane and two quarter-size chroma planes: 640 x 480 takes 460800
  // bytes.
  const long picture = static_cast<long>(header.width) * header.height * 3 / 2;
  // The division drops an incomplete record at the end of the file.
  const long frames = size > header.length ? (size - header.length) / (kFrameMarkBytes + picture) : 0;
  close(file);
  if (frames < 1) return E_FAIL;
  VideoDeviceProfile profile;
  profile.subtypes = {MEDIASUBTYPE_I420};
  profile.sizes = {SIZE{header.width, header.height}};
  profile.defaultSize = profile.sizes.front();
  profile.minFrameInterval = 166666;
  profile.maxFrameInterval = 10000000;
  // In 100 ns units, 30000:1001 gives 333666. The LL keeps the product in 64 bits.
  profile.defaultFrameInterval = 10000000LL * header.rateDenominator / header.rateNumerator;
  return ryxcommon::DS::CreateFilter<Y4mCamera>(nullptr, nullptr, riid, ppv, path, profile,
                                                header.length + kFrameMarkBytes, picture, frames, delivered);
}

Y4mCamera::Y4mCamera(IUnknown* outer, LONG* objectCounter, const std::string& path,
                     const VideoDeviceProfile& profile, long firstFrame, long frameBytes, long frames,
                     std::atomic<long>* delivered)
    : TestPatternSource(outer, objectCounter, profile),
      m_file(open(path.c_str(), O_RDONLY | O_CLOEXEC)),
      m_firstFrame(firstFrame),
      m_frameBytes(frameBytes),
      m_frames(frames),
      m_delivered(delivered) {}

Y4mCamera::~Y4mCamera() {
  // Capture reads from m_file on the worker, so the worker ends before the file is closed.
  EndWorker();
  if (m_file >= 0) close(m_file);
}

HRESULT Y4mCamera::OpenStream() {
  m_next = 0;
  // The constructor cannot return an error, so a failed open is reported here.
  return m_file >= 0 ? S_OK : E_FAIL;
}

HRESULT Y4mCamera::Capture(IMediaSample* sample) {
  const REFERENCE_TIME interval = ryxcommon::DS::GetAvgTimePerFrame(&CurrentFormat());
  REFERENCE_TIME start = m_next * interval, stop = start + interval;
  if (!WaitForStreamTime(start)) return S_FALSE;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < m_frameBytes) return E_FAIL;
  // The picture wraps around while the timestamps keep rising: with three frames in the file,
  // delivery 4 reads frame 1 but is stamped at 4 intervals.
  const off_t at = m_firstFrame + (m_next % m_frames) * (m_frameBytes + kFrameMarkBytes);
  if (pread(m_file, data, static_cast<size_t>(m_frameBytes), at) != m_frameBytes) return E_FAIL;
  sample->SetActualDataLength(m_frameBytes);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(m_next == 0);
  ++m_next;
  if (m_delivered) ++*m_delivered;
  return S_OK;
}

bool WritePatternY4m(const std::string& path, int width, int height, int frameRate, int frames) {
  // frameRate must not be 0. The division truncates, so 30 fps gives 333333.
  const REFERENCE_TIME duration = 10000000 / frameRate;
  ryxcommon::DS::MediaType type(MEDIASUBTYPE_I420, width, height, duration);
  std::vector<BYTE> picture(type.lSampleSize);
  std::ofstream file(path, std::ios::binary);
  file << "YUV4MPEG2 W" << width << " H" << height << " F" << frameRate << ":1 Ip A1:1 C420jpeg\n";
  for (int n = 0; n < frames; ++n) {
    PaintTestPattern(type, n, n * duration, picture.data());
    file << kFrameMark;
    file.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
  }
  // Stream errors stick, so this one test also catches a failed open or an earlier failed write.
  return bool(file.flush());
}

}  // namespace lvtest
