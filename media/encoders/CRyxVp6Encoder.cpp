/*
 * Codes the frames of one stream group on a worker thread that drives a VP6 codec instance through
 * driver messages. Commands reach ThreadProc through CallWorker: one open, then encodes, then a
 * close. Setters run on the caller's thread, change the settings under m_lock and raise a flag,
 * and the next EncodeFrame sends the whole record before it compresses. The stream count, frame
 * size and formats must be in place before Open, because OpenCodec hands them to the codec. Before
 * each Encode, SetFrame supplies the frame, and Complete reports the result and signals the event.
 */
#include "media/encoders/CRyxVp6Encoder.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "media/framework/ParallelRegion.h"
#include "platform/win32/Synch.h"

namespace ryxds {

namespace {

template <typename T>
LPARAM P(T* pointer) {
  return reinterpret_cast<LPARAM>(pointer);
}

// The longest first-pass name the worker deletes.
constexpr std::size_t kMaxPath = 259;

}  // namespace

CRyxVp6Encoder::CRyxVp6Encoder(int groupIndex, HANDLE* completionEvent, ryxcommon::DebugLog* log)
    : m_groupIndex(groupIndex), m_completionEvent(completionEvent), m_log(log) {}

// The thread has to end here, while the members that ThreadProc uses still exist. A close command
// is sent only when a thread is there to answer it and none was sent before.
CRyxVp6Encoder::~CRyxVp6Encoder() {
  if (!m_closeSent && ThreadExists()) Close();
  Thread::Close();
}

HRESULT CRyxVp6Encoder::Close() {
  // Set before the call so that the destructor does not send a second close to a thread that has
  // already left its command loop.
  m_closeSent = true;
  const HRESULT hr = CallWorker(kClose);
  Thread::Close();
  return hr;
}

LRESULT CRyxVp6Encoder::Send(UINT message, LPARAM p1, LPARAM p2) {
  return m_driverProc(m_instance, nullptr, message, p1, p2);
}

DWORD CRyxVp6Encoder::ThreadProc() {
  // Until an open command arrives the thread refuses everything but a close. An open that fails
  // also leaves this loop, so later encode commands are still answered and their frames complete
  // with size 0.
  for (;;) {
    const DWORD code = GetRequest();
    if (code == kOpen) break;
    if (code == kClose) {
      // Never opened: nothing to close.
      Reply(S_OK);
      return 0;
    }
    Reply(E_UNEXPECTED);
  }
  HRESULT opened;
  {
    ryxcommon::OS::Lock frame(&m_lock);
    opened = OpenCodec();
  }
  // The codec's regions on this thread take the threads the load leaves free.
  if (SUCCEEDED(opened)) SetParallelDynamic(true);
  Reply(opened);
  for (;;) {
    const DWORD code = GetRequest();
    if (code == kEncode) {
      // The reply frees the caller before EncodeFrame has taken the lock, so the next SetFrame
      // must wait for the completion event or it could replace the order of this frame.
      Reply(S_OK);
      EncodeFrame();
    } else if (code == kClose) {
      break;
    } else {
      Reply(E_NOTIMPL);
    }
  }
  // The caller is answered before the codec is closed; the Thread::Close that follows in Close
  // waits for the rest.
  Reply(S_OK);
  ryxcommon::OS::Lock frame(&m_lock);
  CloseCodec(true);
  return 0;
}

// Called with m_lock held, at the open command and again after a codec exception. On success the
// input height ends up negative; only a positive one is negated, so a reopen does not turn -480
// back into 480.
HRESULT CRyxVp6Encoder::OpenCodec() {
  ICOPEN open{};
  open.dwSize = 36;
  open.fccType = MakeFourCC('v', 'i', 'd', 'c');
  open.fccHandler = MakeFourCC('V', 'P', '6', '2');
  open.dwFlags = ICMODE_COMPRESS;
  // Send passes m_instance as the driver id, so the open message must go out with 0 there.
  m_instance = 0;
  m_instance = static_cast<DWORD_PTR>(Send(DRV_OPEN, 0, P(&open)));
  if (!m_instance) {
    if (m_log) m_log->Printf("Group %d: the VP6 codec did not open\n", m_groupIndex);
    return E_FAIL;
  }
  // Integer arithmetic on the size at the time of opening: 640x480 gives 1120 * 2 / 10 = 224.
  m_settings.keyFrameDataTarget = (m_settings.frameWidth + m_settings.frameHeight) * 2 / 10;
  const Vp6EncoderSettings::Record record = m_settings.Bytes();
  m_settingsChanged = false;
  const char* failed = nullptr;
  // ICM_SETSTATE answers 0 for a refusal, while the two messages after it answer 0 for success, so
  // the tests point opposite ways. The chain stops at the first failure.
  if (Send(ICM_SETSTATE, P(record.data()), static_cast<LPARAM>(record.size())) == 0) {
    failed = "refused the settings";
  } else {
    std::int32_t alpha = 0;
    if (Send(vp6::VP6_SET_ALPHA, P(&alpha), 0) != 0)
      failed = "refused to switch alpha off";
    else if (Send(ICM_COMPRESS_BEGIN, P(&m_inputFormat.header), P(&m_outputFormats[0].header)) != 0)
      failed = "refused to begin compressing";
  }
  // The driver is open but unusable, so it is closed again. With m_instance at 0, EncodeFrame
  // completes each frame as not coded and CloseCodec has nothing to do.
  if (failed) {
    if (m_log) m_log->Printf("Group %d: the VP6 codec %s (%dx%d)\n", m_groupIndex, failed, m_settings.frameWidth, m_settings.frameHeight);
    Send(DRV_CLOSE, 0, 0);
    m_instance = 0;
    return E_FAIL;
  }
  // The frames are handed over top-down.
  if (m_inputFormat.header.biHeight > 0) m_inputFormat.header.biHeight = -m_inputFormat.header.biHeight;
  return S_OK;
}

void CRyxVp6Encoder::CloseCodec(bool deleteFiles) {
  if (!m_instance) return;
  Send(ICM_COMPRESS_END, 0, 0);
  if (deleteFiles && m_settings.deleteFirstPassFiles == 1 && (m_settings.mode == 4 || m_settings.mode == 5)) {
    const auto& name = m_settings.firstPassFile;
    // The name ends at its terminator or after 259 characters, whichever comes first. The results
    // of unlink are ignored, so a file that does not exist is no error.
    const std::string path(name.data(), std::min(kMaxPath, std::char_traits<char>::length(name.data())));
    unlink(path.c_str());
    unlink((path + ".sst").c_str());
  }
  Send(DRV_CLOSE, 0, 0);
  m_instance = 0;
}

bool CRyxVp6Encoder::Compress(DWORD* frameFlags) {
  // The 64-bit time travels as two 32-bit words, low word first: 5000000000 (500 seconds) becomes
  // 0x2A05F200 and 1.
  DWORD time[2] = {static_cast<DWORD>(m_frame.time), static_cast<DWORD>(static_cast<ULONGLONG>(m_frame.time) >> 32)};
  Send(vp6::VP6_SET_FRAME_TIME, P(time), sizeof time);
  vp6::Vp6CompressParams params{};
  params.dwFlags = m_frame.compressFlags;
  params.streamCount = static_cast<DWORD>(m_settings.streamCount);
  // The codec gets pointers to the worker's own headers, because Complete later takes each
  // stream's coded size from biSizeImage there.
  for (int i = 0; i < m_settings.streamCount; ++i) {
    params.lpbiOutput[i] = &m_outputFormats[i].header;
    params.lpOutput[i] = m_frame.outputBuffers[i];
  }
  params.lpbiInput = &m_inputFormat.header;
  params.lpInput = const_cast<void*>(m_frame.frame);
  *frameFlags = 0;
  params.lpdwFlags = frameFlags;
  params.lFrameNum = m_frameNumber;
  return Send(ICM_COMPRESS, P(&params), sizeof params) == 0;
}

// Holds the lock for the whole frame, so setters and previews wait until it is finished. Each path
// ends in Complete, since the filter waits for the event whether or not the frame was coded.
void CRyxVp6Encoder::EncodeFrame() {
  ryxcommon::OS::Lock frame(&m_lock);
  if (!m_instance) {
    if (m_log) m_log->Printf("Group %d: frame %d not coded, the codec is not open\n", m_groupIndex, m_frameNumber);
    Complete(false, 0);
    return;
  }
  if (m_settingsChanged) {
    const Vp6EncoderSettings::Record record = m_settings.Bytes();
    // Cleared before sending, so a refused record is not sent again until another setter runs. The
    // refusal is logged once in the life of the worker.
    m_settingsChanged = false;
    if (Send(ICM_SETSTATE, P(record.data()), static_cast<LPARAM>(record.size())) == 0 && !m_refusalLogged) {
      m_refusalLogged = true;
      if (m_log) m_log->Printf("Group %d: the VP6 codec refused the changed settings; it keeps its own\n", m_groupIndex);
    }
  }
  DWORD frameFlags = 0;
  bool coded = false;
  try {
    coded = Compress(&frameFlags);
  } catch (...) {
    if (m_log) m_log->Printf("Group %d: the VP6 codec raised an exception on frame %d; reopening\n", m_groupIndex, m_frameNumber);
    // The statistics files stay: the reopened instance goes on with them.
    try {
      // Closing may throw as well, so it stands inside the second try. The reopened codec gets the
      // current settings and one more attempt at the same frame; if opening fails, m_instance
      // stays 0 and later frames complete with size 0.
      CloseCodec(false);
      coded = SUCCEEDED(OpenCodec()) && Compress(&frameFlags);
    } catch (...) {
      // The fresh instance stays for the next frame.
      coded = false;
    }
  }
  if (!coded && m_log) m_log->Printf("Group %d: frame %d was not coded\n", m_groupIndex, m_frameNumber);
  Complete(coded, frameFlags);
}

void CRyxVp6Encoder::Complete(bool coded, DWORD frameFlags) {
  for (int i = 0; i < m_settings.streamCount; ++i)
    if (m_frame.outputSizes) m_frame.outputSizes[i] = coded ? static_cast<LONG>(m_outputFormats[i].header.biSizeImage) : 0;
  if (m_frame.keyFrameResult) *m_frame.keyFrameResult = coded ? frameFlags : 0;
  // The event comes last because it releases the filter to read the sizes and flags. The cell is
  // read anew for each frame, and an empty cell means no signal.
  if (m_completionEvent && *m_completionEvent) SetEvent(*m_completionEvent);
}

HRESULT CRyxVp6Encoder::SetStreamCount(int count) {
  if (count < 1 || count > vp6::kMaxOutputStreams) return E_INVALIDARG;
  ryxcommon::OS::Lock frame(&m_lock);
  m_settings.streamCount = count;
  // The limit starts at 1, so this call must come before bit rates or qualities are given for more
  // streams. The upper bound keeps the loops over streams inside the fixed arrays.
  m_streamLimit = count;
  Changed();
  return S_OK;
}

void CRyxVp6Encoder::SetFrameSize(int width, int height) {
  ryxcommon::OS::Lock frame(&m_lock);
  m_settings.frameWidth = width;
  m_settings.frameHeight = height;
  Changed();
}

void CRyxVp6Encoder::SetFrameRate(int numerator) {
  ryxcommon::OS::Lock frame(&m_lock);
  m_settings.frameRateNumerator = numerator;
  Changed();
}

HRESULT CRyxVp6Encoder::SetBitrates(int count, const int* kbps) {
  ryxcommon::OS::Lock frame(&m_lock);
  // Tested under the lock because SetStreamCount can change the limit. A count of 0 passes even
  // with a null array; streams past the count keep their earlier rates.
  if (count < 0 || count > m_streamLimit || (count > 0 && !kbps)) return E_INVALIDARG;
  std::copy_n(kbps, count, m_settings.targetBitRate.begin());
  Changed();
  return S_OK;
}

HRESULT CRyxVp6Encoder::SetQualities(int count, const int* values) {
  ryxcommon::OS::Lock frame(&m_lock);
  if (count < 0 || count > m_streamLimit || (count > 0 && !values)) return E_INVALIDARG;
  m_settings.fixedQ = 0;
  std::copy_n(values, count, m_settings.quality.begin());
  Changed();
  return S_OK;
}

// Each setter stores the value as given; whether the codec takes it shows in the answer to the
// next ICM_SETSTATE.
#define LV_VP6_SETTER(Name, field)                 \
  void CRyxVp6Encoder::Set##Name(int value) {      \
    ryxcommon::OS::Lock frame(&m_lock);            \
    m_settings.field = value;                      \
    Changed();                                     \
  }
LV_VP6_SETTER(Mode, mode)
LV_VP6_SETTER(EndUsage, endUsage)
LV_VP6_SETTER(AllowDF, allowDF)
LV_VP6_SETTER(NoiseSensitivity, noiseSensitivity)
LV_VP6_SETTER(Speed, speed)
LV_VP6_SETTER(MaximumBufferSize, maximumBufferSize)
LV_VP6_SETTER(OptimalBufferLevel, optimalBufferLevel)
LV_VP6_SETTER(StartingBufferLevel, startingBufferLevel)
LV_VP6_SETTER(ForceKeyFrameEvery, forceKeyFrameEvery)
#undef LV_VP6_SETTER

void CRyxVp6Encoder::EnableAutoKeyFrames() {
  ryxcommon::OS::Lock frame(&m_lock);
  m_settings.autoKeyFrameEnabled = 1;
  Changed();
}

// Uses the stream limit and frame size as they are now, so call it again after changing either.
// The formats are not part of the settings record, hence no changed flag; Compress passes them
// with each frame.
void CRyxVp6Encoder::SetOutputFormats(const Vp6FormatRecord& filterFormat) {
  ryxcommon::OS::Lock frame(&m_lock);
  for (int i = 0; i < m_streamLimit; ++i) {
    m_outputFormats[i] = filterFormat;
    m_outputFormats[i].header.biWidth = m_settings.frameWidth;
    m_outputFormats[i].header.biHeight = m_settings.frameHeight;
  }
}

// Must precede Open, which passes this header to the codec and then makes its height negative.
void CRyxVp6Encoder::SetInputFormat(const Vp6FormatRecord& format) {
  ryxcommon::OS::Lock frame(&m_lock);
  m_inputFormat = format;
}

// Copies only the pointers, not the arrays behind them. The counter is raised first, so the first
// frame has number 1.
void CRyxVp6Encoder::SetFrame(const Vp6FrameOrder& order) {
  ryxcommon::OS::Lock frame(&m_lock);
  m_frame = order;
  ++m_frameNumber;
}

LRESULT CRyxVp6Encoder::RenderPreview(const BITMAPINFOHEADER& destination, int position, void* buffer) {
  ryxcommon::OS::Lock frame(&m_lock);
  if (!m_instance) return ICERR_ERROR;
  // Send takes a writable pointer, so the codec is given a copy and the caller's header stays as
  // it was.
  BITMAPINFOHEADER header = destination;
  Vp6PreviewRequest request{position, buffer};
  return Send(vp6::VP6_GET_PREVIEW_FRAME, P(&header), P(&request));
}

Vp6EncoderSettings CRyxVp6Encoder::Settings() {
  ryxcommon::OS::Lock frame(&m_lock);
  return m_settings;
}

}  // namespace ryxds
