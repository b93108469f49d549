/*
 * Implements a Video for Windows codec driver: Vp6DriverProc turns the driver id into an instance
 * and passes the message's two parameters to a handler. DRV_OPEN builds the instance and returns
 * its address, which comes back as the id of later messages until DRV_CLOSE destroys it. Encoding
 * runs CompressBegin, then Compress for each picture, then CompressEnd; the encoder contexts exist
 * only between begin and end, and many handlers test for them before acting. The settings blocks
 * sit in the instance and outlast such a session. Tables and decoder registration belong to the
 * process and are counted under one lock.
 */
#include "codecs/vp6/Vp6DriverProc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "codecs/vp6/FirstPassFolder.h"
#include "codecs/vp6/FrameFlow.h"
#include "codecs/vp6/TwoPassStatistics.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/TokenTable.h"
#include "codecs/vp6/Vp6CodecInstance.h"
#include "codecs/vp6/Vp6Decoder.h"
#include "codecs/vp6/Vp6Decompress.h"
#include "codecs/vp6/Vp6StateRecord.h"
#include "media/filters/ConversionKernels.h"
#include "media/framework/AlignedAlloc.h"

namespace vp6 {

namespace {

constexpr FOURCC kVP60 = MakeFourCC('V', 'P', '6', '0');
constexpr FOURCC kVP61 = MakeFourCC('V', 'P', '6', '1');
constexpr FOURCC kVP62 = MakeFourCC('V', 'P', '6', '2');
// Headroom on top of two bytes per pixel, so that very small pictures still get a usable buffer:
// 16x16 gives 2 * 256 + 4096 = 4608 bytes.
constexpr int kCompressExtra = 4096;
constexpr int kDefaultWidth = 320, kDefaultHeight = 240;

// A function-local static is built on first use, so the lock is ready even if a message arrives
// while other globals are still being initialised.
std::mutex& SetupLock() {
  static std::mutex lock;
  return lock;
}
// Guarded by SetupLock. It counts loads and opens together: load, open, close, free takes it
// through 1, 2, 1, 0.
int setupCount = 0;

// Only the step from 0 to 1 does the work. The lock is held throughout, so a second thread opening
// at the same moment waits until the tables are complete instead of using them half built.
void GlobalSetup() {
  std::lock_guard<std::mutex> guard(SetupLock());
  if (setupCount++ != 0) return;
  ryxds::SelectConversionKernels();
  BuildTokenTable();
  SelectEncoderKernels();
  SelectPredictionFilters();
  SelectScalingRoutines();
  RegisterVp6Decoders();
}

// The last release unregisters the decoders only; the chosen kernels and tables stay and are set
// again by the next first set-up. The test for a positive count keeps a surplus release from
// driving it below zero.
void GlobalRelease() {
  std::lock_guard<std::mutex> guard(SetupLock());
  if (setupCount > 0 && --setupCount == 0) UnregisterVp6Decoders();
}

Vp6CodecInstance* InstanceOf(DWORD_PTR id) { return reinterpret_cast<Vp6CodecInstance*>(id); }

// Open places the object in memory from AlignedAlloc, so plain delete must not be used: the
// destructor is run by hand and the memory goes back through AlignedFree.
void DestroyInstance(Vp6CodecInstance* instance) {
  instance->~Vp6CodecInstance();
  AlignedFree(instance);
}

// Gives the colour and alpha encoders separate statistics files in one private folder. Nothing in
// the instance changes unless both names fit.
bool SetFirstPassNames(Vp6CodecInstance& instance) {
  const std::string folder = PrivateFirstPassFolder();
  if (folder.empty()) return false;
  const std::string colour = folder + "/firstpass.fpf";
  const std::string alpha = folder + "/alpha-firstpass.fpf";
  // The alpha name is the longer of the two by six characters, so this one test covers both
  // copies. Equality is refused because the copies include the terminating zero.
  if (alpha.size() >= kPathBytes) return false;
  std::memcpy(instance.settings.firstPassPath, colour.c_str(), colour.size() + 1);
  std::memcpy(instance.alphaSettings.firstPassPath, alpha.c_str(), alpha.size() + 1);
  instance.statisticsFolder = folder;
  return true;
}

// Returns the new instance's address as the driver id, or 0 when the open is refused. Only the
// plain compress and decompress modes are accepted, and the mode word stored here is what
// CompressBegin checks later.
LRESULT Open(const ICOPEN* open) {
  GlobalSetup();
  if (open == nullptr || (open->dwFlags != ICMODE_COMPRESS && open->dwFlags != ICMODE_DECOMPRESS)) return 0;
  void* memory = AlignedAlloc(8, sizeof(Vp6CodecInstance));
  if (memory == nullptr) return 0;
  auto* instance = new (memory) Vp6CodecInstance;
  instance->mode = open->dwFlags == ICMODE_COMPRESS ? kCompressionModeWord : kDecompressionModeWord;
  instance->decoder.reset(new (std::nothrow) Vp6DecoderWrapper);
  instance->conversion.reset(new (std::nothrow) ConversionBuffers);
  // Without its conversion buffers an instance could only write through null pointers.
  if (!instance->decoder || !instance->conversion ||
      !instance->conversion->Size(kDefaultWidth, kDefaultHeight, instance->input) || !SetFirstPassNames(*instance)) {
    // The steps in the condition run from left to right, so Size is not reached without its
    // buffers object. The destructor frees whichever members were created before the failure.
    DestroyInstance(instance);
    return 0;
  }
  // Both letter cases of a code are accepted and stored in upper case, the form CompressQuery
  // compares against. Any other handler code falls back to VP62.
  const FOURCC handler = open->fccHandler;
  if (handler == kVP60 || handler == MakeFourCC('v', 'p', '6', '0'))
    instance->fourcc = kVP60;
  else if (handler == kVP61 || handler == MakeFourCC('v', 'p', '6', '1'))
    instance->fourcc = kVP61;
  else
    instance->fourcc = kVP62;
  *instance->decoder = Vp6DecoderWrapper{};
  return reinterpret_cast<LRESULT>(instance);
}

// Only files this instance opened and read as statistics: the configured path may name any file.
void DeleteFirstPassFiles(const Vp6SettingsBlock& block, const std::vector<std::string>& read) {
  // The settings block only gives permission to delete; the names come from the list the instance
  // recorded, never from the path in the block.
  if ((block.mode == 4 || block.mode == 5) && block.deleteFirstPassFiles != 0 && block.firstPassPath[0] != 0)
    DeleteStatisticsFiles(read);
}

// Decoding is stopped and the statistics files are dealt with before DestroyInstance, because both
// steps still read the instance. A null instance skips all that.
LRESULT Close(Vp6CodecInstance* instance) {
  if (instance != nullptr) {
    DecompressEnd(instance);
    DeleteFirstPassFiles(instance->settings, instance->statisticsFiles);
    DeleteFirstPassFiles(instance->alphaSettings, instance->alphaStatisticsFiles);
    DestroyInstance(instance);
  }
  GlobalRelease();
  return 1;
}

// Says whether this input can be compressed and, when an output header is given, whether that
// header fits it. CompressGetFormat asks with no output, CompressBegin with whatever its caller
// passed.
LRESULT CompressQuery(const Vp6CodecInstance* instance, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  if (instance == nullptr) return ICERR_ERROR;
  if (in == nullptr || !IsAcceptedInputFormat(in->biCompression, in->biBitCount)) return ICERR_BADFORMAT;
  // Heights are compared with their signs, so a top-down input of -240 does not match an output of
  // 240. A header made by CompressGetFormat keeps the input's sign and passes.
  if (out != nullptr &&
      (out->biCompression != instance->fourcc || out->biWidth != in->biWidth || out->biHeight != in->biHeight))
    return ICERR_BADFORMAT;
  return ICERR_OK;
}

// The upper bound for one coded picture, for example 2 * 320 * 240 + 4096 = 157696 bytes. Compress
// uses the same formula as the capacity of the caller's buffers, so changing it here changes both
// the promise and the check.
LRESULT CompressGetSize(const BITMAPINFOHEADER* in) {
  if (in == nullptr) return ICERR_BADPARAM;
  return 2 * static_cast<LRESULT>(in->biWidth) * std::labs(in->biHeight) + kCompressExtra;
}

// A null output asks for the size of the header and returns that instead of a status. Otherwise
// the output is written only after the input has been accepted.
LRESULT CompressGetFormat(const Vp6CodecInstance* instance, const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
  if (instance == nullptr) return ICERR_ERROR;
  if (out == nullptr) return sizeof(BITMAPINFOHEADER);
  const LRESULT query = CompressQuery(instance, in, nullptr);
  if (query != ICERR_OK) return query;
  *out = *in;
  // The output starts as a copy of the input header, so its dimensions agree by construction; only
  // the code and the size bound are replaced.
  out->biCompression = instance->fourcc;
  out->biSizeImage = static_cast<DWORD>(CompressGetSize(in));
  return ICERR_OK;
}

// Harmless to call with no session running, which CompressBegin relies on when it clears away an
// earlier one.
LRESULT CompressEnd(Vp6CodecInstance* instance) {
  if (instance == nullptr) return ICERR_ERROR;
  // The preview decoder draws from the encoder's reconstruction, so it is stopped while the
  // contexts still exist.
  if (instance->previewDecoderStarted && instance->decoder && instance->decoder->Running()) DecompressEnd(instance);
  instance->previewDecoderStarted = 0;
  // Statistics must be finished before the contexts are reset, since they are reached through
  // them. The lists filled here are the ones Close may delete from.
  if (instance->contexts) FinishStatistics(*instance->contexts, instance->statisticsFiles);
  if (instance->alphaContexts) FinishStatistics(*instance->alphaContexts, instance->alphaStatisticsFiles);
  instance->contexts.reset();
  instance->alphaContexts.reset();
  return ICERR_OK;
}

int ProfileOf(FOURCC fourcc) { return fourcc == kVP60 ? 0 : fourcc == kVP61 ? 3 : 4; }

// Starts an encoding session: checks the formats, ends any earlier session, sizes the buffers,
// derives the settings that depend on the picture and creates the contexts. On failure after
// CompressEnd no contexts remain, so Compress refuses to run.
LRESULT CompressBegin(Vp6CodecInstance* instance, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  const LRESULT query = CompressQuery(instance, in, out);
  if (query != ICERR_OK) return query;
  if (!instance->decoder || instance->mode != kCompressionModeWord) return ICERR_ERROR;
  // Done after the format and mode checks, so a begin refused by those leaves a running session
  // alone. A refusal further down has already ended it.
  CompressEnd(instance);
  instance->sourceWidth = in->biWidth;
  instance->sourceHeight = in->biHeight;
  // The height may be negative for a top-down picture, so its magnitude is tested; a width has no
  // such meaning and must be positive.
  if (in->biWidth <= 0 || std::labs(in->biHeight) > kMaxPictureSide || in->biWidth > kMaxPictureSide ||
      in->biHeight == 0)
    return ICERR_BADFORMAT;
  if (!instance->conversion->Size(in->biWidth, in->biHeight, instance->input)) return ICERR_ERROR;
  Vp6SettingsBlock& s = instance->settings;
  const int w = AlignTo16(in->biWidth), h = AlignTo16(static_cast<int>(std::labs(in->biHeight)));
  // Width goes in the upper half and height in the lower: 320x240 becomes 0x014000F0.
  s.frameSize = (static_cast<std::uint32_t>(w) << 16) | static_cast<std::uint32_t>(h);
  // Derived from the aligned sides, replacing any configured value: 320x240 gives (320 + 240) * 2
  // / 10 = 112.
  s.keyFrameDataTarget = (w + h) * 2 / 10;
  // Zero means not configured. The fallback is written into the settings, so it also holds for
  // later sessions until something changes it.
  if (s.keyFrameFrequency == 0) s.keyFrameFrequency = s.forceKeyFrameEvery;
  s.profile = ProfileOf(instance->fourcc);
  // Built in a local owner and moved into the instance only once it is complete, so a failed
  // creation frees it and leaves the instance without contexts.
  auto contexts = std::make_unique<Vp6Contexts>();
  if (CreateContexts(*contexts, s) != kCodecOk) return ICERR_ERROR;
  OpenStatistics(*contexts, s);
  instance->contexts = std::move(contexts);
  // The decoder wrapper gets a plain pointer for the preview; the instance keeps ownership of the
  // contexts.
  SetPendingControl(*instance->decoder, kControlEncoderState, reinterpret_cast<std::intptr_t>(instance->contexts.get()),
                    true);
  // The alpha encoder has to match the colour one in profile and picture size, so those are
  // copied. Its bit rate, quality and other choices stay its own.
  if (instance->alphaEnabled) {
    Vp6SettingsBlock& a = instance->alphaSettings;
    a.profile = s.profile;
    a.frameSize = s.frameSize;
    a.keyFrameDataTarget = s.keyFrameDataTarget;
    if (a.keyFrameFrequency == 0) a.keyFrameFrequency = a.forceKeyFrameEvery;
    auto alpha = std::make_unique<Vp6Contexts>();
    if (CreateContexts(*alpha, a) != kCodecOk) {
      // Colour contexts without their alpha partner would look like a working session, so both are
      // given up.
      instance->contexts.reset();
      return ICERR_ERROR;
    }
    OpenStatistics(*alpha, a);
    instance->alphaContexts = std::move(alpha);
  }
  return ICERR_OK;
}

// Stores the low 24 bits, high byte first: 70000 is 0x011170 and becomes 01 11 70. Higher bits are
// dropped.
void WriteBigEndian24(std::uint8_t* to, std::uint32_t value) {
  to[0] = static_cast<std::uint8_t>(value >> 16);
  to[1] = static_cast<std::uint8_t>(value >> 8);
  to[2] = static_cast<std::uint8_t>(value);
}

// Converts and codes one picture into the caller's buffers. With alpha on, the first output holds
// a 3-byte colour length, the colour data and then the alpha data, all counted in biSizeImage.
LRESULT Compress(Vp6CodecInstance* instance, Vp6CompressParams* params, LPARAM size) {
  if (instance == nullptr || !instance->contexts) return ICERR_ERROR;
  // The size must match exactly, because it is the only sign that the caller uses the same record
  // layout.
  if (params == nullptr || size != static_cast<LPARAM>(sizeof(Vp6CompressParams))) return ICERR_BADSIZE;
  const BITMAPINFOHEADER* in = params->lpbiInput;
  Vp6Contexts& contexts = *instance->contexts;
  // The number of outputs comes from the running contexts, not from the caller's streamCount, so
  // the caller must fill in this many headers and buffers.
  const int streams = contexts.coding.streamCount;
  if (in == nullptr || params->lpInput == nullptr) return ICERR_BADPARAM;
  for (int k = 0; k < streams; ++k)
    if (params->lpbiOutput[k] == nullptr || params->lpOutput[k] == nullptr) return ICERR_BADPARAM;
  // The picture must be the one the buffers were sized for: a smaller one would be read past its end.
  if (in->biWidth != instance->conversion->SourceWidth() || std::labs(in->biHeight) != instance->conversion->SourceHeight())
    return ICERR_BADFORMAT;
  // The caller can ask through either flag word. The second one is also an output and is
  // overwritten further down, so it has to be read first.
  const bool forced = (params->dwFlags & ICCOMPRESS_KEYFRAME) != 0 ||
                      (params->lpdwFlags != nullptr && (*params->lpdwFlags & AVIIF_KEYFRAME) != 0);
  // Must come before CompressFrame for the request to affect this picture.
  if (forced) ApplyControl(contexts, 0, 0);
  // Leaves room for the colour length, which is written in front once the alpha part is reached.
  const int prefix = instance->alphaEnabled ? 3 : 0;
  ConversionBuffers& conversion = *instance->conversion;
  // Set for each picture, since the size test above ignores the sign and the row order may change
  // between calls.
  conversion.SetTopDown(in->biHeight < 0);
  conversion.Convert(in->biCompression, in->biBitCount, static_cast<const std::uint8_t*>(params->lpInput),
                     instance->input);
  bool keyFrame = false;
  if (CompressFrame(contexts, instance->input, keyFrame, instance->frameTime) != kCodecOk) return ICERR_ERROR;
  const std::uint32_t capacity = static_cast<std::uint32_t>(CompressGetSize(in));
  for (int k = 0; k < streams; ++k) {
    const std::uint32_t bytes = StreamFrameBytes(contexts, k);
    // Tested before the copy, as the buffer was only promised to hold the size from
    // CompressGetSize.
    if (bytes + prefix > capacity) return ICERR_ERROR;
    std::memcpy(static_cast<std::uint8_t*>(params->lpOutput[k]) + prefix, StreamFrameData(contexts, k), bytes);
    params->lpbiOutput[k]->biSizeImage = bytes;
  }
  if (params->lpdwFlags != nullptr) *params->lpdwFlags = keyFrame ? AVIIF_KEYFRAME : 0;
  if (instance->alphaEnabled && instance->alphaContexts) {
    const std::uint32_t colourBytes = StreamFrameBytes(contexts, 0);
    // When the colour encoder produced no bytes, the alpha encoder is not run either, so the two
    // stay in step and the reported size remains 0.
    if (colourBytes > 0) {
      auto* out = static_cast<std::uint8_t*>(params->lpOutput[0]);
      WriteBigEndian24(out, colourBytes);
      Vp6Contexts& alpha = *instance->alphaContexts;
      // The alpha encoder keeps its own state, so a forced key frame has to be requested from it
      // separately.
      if (forced) ApplyControl(alpha, 0, 0);
      bool alphaKey = false;
      if (CompressFrame(alpha, conversion.AlphaPicture(instance->input), alphaKey, instance->frameTime) != kCodecOk)
        return ICERR_ERROR;
      const std::uint32_t alphaBytes = StreamFrameBytes(alpha, 0);
      // Checks the whole packet: with 5000 colour and 1000 alpha bytes it needs 3 + 5000 + 1000 =
      // 6003.
      if (3 + colourBytes + alphaBytes > capacity) return ICERR_ERROR;
      std::memcpy(out + 3 + colourBytes, StreamFrameData(alpha, 0), alphaBytes);
      params->lpbiOutput[0]->biSizeImage = 3 + colourBytes + alphaBytes;
    }
  }
  if (params->lpckid != nullptr) *params->lpckid = 0x0043004B;
  return ICERR_OK;
}

// Takes rate and stream information from a frames-info record into the settings block. Values that
// are out of range leave the earlier setting in place.
LRESULT FramesInfo(Vp6CodecInstance* instance, const std::uint8_t* record) {
  if (instance == nullptr || !instance->contexts || record == nullptr) return ICERR_ERROR;
  // Copies the bytes instead of casting the pointer, so the record need not be aligned.
  auto word = [record](int offset) {
    std::int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
  };
  Vp6SettingsBlock& s = instance->settings;
  s.keyFrameFrequency = word(152);
  // Turns bytes into kilobits: 62500 * 8 / 1000 = 500. The product is formed in 64 bits because a
  // large rate times 8 would overflow 32.
  for (int k = 0; k < instance->contexts->coding.streamCount; ++k)
    s.targetBitRate[k] = static_cast<int>(static_cast<std::int64_t>(word(112 + 4 * k)) * 8 / 1000);
  const int streams = word(4), partitions = word(8);
  if (streams >= 1 && streams <= kSettingsStreams) s.streamCount = streams;
  if (partitions >= 0 && partitions <= kMaxPartitions) s.partitions = partitions;
  const int scale = word(160);
  // Rate over scale, rounded to the nearest whole number for positive values: 30000 / 1001 + 0.5 =
  // 30.47, stored as 30. A zero scale keeps the old rate.
  if (scale != 0) s.frameRate = static_cast<int>(static_cast<double>(word(156)) / scale + 0.5);
  return ICERR_OK;
}

// A null pointer asks for the structure's size; a buffer that is too small gets 0 and is not
// written.
LRESULT GetInfo(const Vp6CodecInstance* instance, ICINFO* info, LPARAM size) {
  if (instance == nullptr) return ICERR_ERROR;
  if (info == nullptr) return sizeof(ICINFO);
  if (size < static_cast<LPARAM>(sizeof(ICINFO))) return 0;
  info->dwSize = sizeof(ICINFO);
  info->fccType = MakeFourCC('v', 'i', 'd', 'c');
  info->fccHandler = instance->fourcc;
  info->dwFlags = 0x2E;
  info->dwVersion = 0x00010000;
  info->dwVersionICM = 0x104;
  return sizeof(ICINFO);
}

// Takes the switch through a pointer, where ForceAlpha takes it by value. Both refuse during a
// session, because alpha contexts are created only in CompressBegin.
LRESULT SetAlpha(Vp6CodecInstance* instance, const std::int32_t* value) {
  if (instance == nullptr || value == nullptr) return ICERR_BADPARAM;
  if (instance->contexts) return ICERR_UNSUPPORTED;
  instance->alphaEnabled = *value;
  return ICERR_OK;
}

// Alpha switched on over running contexts would code through alpha contexts that do not exist.
LRESULT ForceAlpha(Vp6CodecInstance* instance, LPARAM value) {
  if (instance == nullptr) return ICERR_ERROR;
  if (instance->contexts) return ICERR_UNSUPPORTED;
  instance->alphaEnabled = static_cast<int>(value);
  return ICERR_OK;
}

// Replaces the reference picture. With a session running it goes into the encoder; otherwise it is
// handed to the decoder wrapper.
LRESULT SetReferenceFrame(Vp6CodecInstance* instance, const BITMAPINFOHEADER* header, const std::uint8_t* data) {
  if (instance == nullptr) return ICERR_ERROR;
  if (header == nullptr || data == nullptr || !IsAcceptedInputFormat(header->biCompression, header->biBitCount))
    return ICERR_BADFORMAT;
  ConversionBuffers& conversion = *instance->conversion;
  if (!instance->contexts) {
    // Only the magnitudes of the heights are compared here, while the running encoder below also
    // requires the same sign.
    if (header->biWidth != instance->sourceWidth || std::labs(header->biHeight) != std::labs(instance->sourceHeight) ||
        header->biWidth <= 0)
      return ICERR_BADFORMAT;
    if (!conversion.Size(header->biWidth, header->biHeight, instance->input)) return ICERR_ERROR;
    conversion.Convert(header->biCompression, header->biBitCount, data, instance->input);
    Vp6DecoderWrapper& w = *instance->decoder;
    w.pendingPicture = PlanarOf(instance->input);
    // The control carries an address, so it points at a member of the wrapper; a local picture
    // record would be gone once this function returns.
    SetPendingControl(w, 7, reinterpret_cast<std::intptr_t>(&w.pendingPicture), true);
    return ICERR_OK;
  }
  if (header->biWidth != instance->sourceWidth || header->biHeight != instance->sourceHeight) return ICERR_BADFORMAT;
  conversion.SetTopDown(header->biHeight < 0);
  if (conversion.Convert(header->biCompression, header->biBitCount, data, instance->input) != 0 ||
      instance->input.y == nullptr)
    return ICERR_BADFORMAT;
  LoadReferenceFrames(*instance->contexts, PlanarOf(instance->input));
  return ICERR_OK;
}

// Without contexts or text there is nothing to apply, and the call still reports success.
LRESULT SetScaling(Vp6CodecInstance* instance, const char* text) {
  if (instance == nullptr) return ICERR_ERROR;
  if (!instance->contexts || text == nullptr) return ICERR_OK;
  Vp6SettingsBlock& s = instance->settings;
  int n[4];
  // The order is ratio before scale for each direction: "4 5 3 5" sets hRatio 4, hScale 5, vRatio
  // 3 and vScale 5. Fewer than four numbers leave the settings unchanged, though the text is still
  // passed on below.
  if (std::sscanf(text, "%d %d %d %d", &n[0], &n[1], &n[2], &n[3]) == 4) {
    s.hRatio = n[0];
    s.hScale = n[1];
    s.vRatio = n[2];
    s.vScale = n[3];
  }
  ApplyResamplingOverride(*instance->contexts, text);
  return ICERR_OK;
}

}  // namespace

// Takes the lock because another thread may be opening or closing at the same time.
int Vp6GlobalSetupCount() {
  std::lock_guard<std::mutex> guard(SetupLock());
  return setupCount;
}

// Handlers do their own null checks, because load, free and open arrive before there is an
// instance. Messages not listed here return ICERR_UNSUPPORTED.
LRESULT Vp6DriverProc(DWORD_PTR driverId, HDRVR, UINT message, LPARAM p1, LPARAM p2) {
  Vp6CodecInstance* instance = InstanceOf(driverId);
  auto header = [](LPARAM p) { return reinterpret_cast<BITMAPINFOHEADER*>(p); };
  switch (message) {
    case DRV_LOAD:
      GlobalSetup();
      return 1;
    case DRV_FREE:
      GlobalRelease();
      return 1;
    case DRV_OPEN:
      return Open(reinterpret_cast<const ICOPEN*>(p2));
    case DRV_CLOSE:
      return Close(instance);
    case ICM_COMPRESS_GET_FORMAT:
      return CompressGetFormat(instance, header(p1), header(p2));
    case ICM_COMPRESS_GET_SIZE:
      return CompressGetSize(header(p1));
    case ICM_COMPRESS_QUERY:
      return CompressQuery(instance, header(p1), header(p2));
    case ICM_COMPRESS_BEGIN:
      return CompressBegin(instance, header(p1), header(p2));
    case ICM_COMPRESS:
      return Compress(instance, reinterpret_cast<Vp6CompressParams*>(p1), p2);
    case ICM_COMPRESS_END:
      return CompressEnd(instance);
    case ICM_COMPRESS_FRAMES_INFO:
      return FramesInfo(instance, reinterpret_cast<const std::uint8_t*>(p1));
    case ICM_DECOMPRESS_GET_FORMAT:
      return DecompressGetFormat(instance, header(p1), header(p2));
    // The plain form has only two headers, so it is widened to the extended record with null
    // picture data; both forms then share one handler.
    case ICM_DECOMPRESS_QUERY: {
      const ICDECOMPRESSEX ex = WholePictureRecord(0, header(p1), nullptr, header(p2), nullptr);
      return DecompressQuery(instance, &ex);
    }
    case ICM_DECOMPRESS_BEGIN: {
      const ICDECOMPRESSEX ex = WholePictureRecord(0, header(p1), nullptr, header(p2), nullptr);
      return DecompressBegin(instance, &ex);
    }
    case ICM_DECOMPRESS: {
      const auto* d = reinterpret_cast<const ICDECOMPRESS*>(p1);
      if (d == nullptr) return ICERR_BADPARAM;
      const ICDECOMPRESSEX ex = WholePictureRecord(d->dwFlags, d->lpbiInput, d->lpInput, d->lpbiOutput, d->lpOutput);
      return Decompress(instance, &ex, 0);
    }
    case ICM_DECOMPRESSEX_QUERY:
      return DecompressQuery(instance, reinterpret_cast<const ICDECOMPRESSEX*>(p1));
    case ICM_DECOMPRESSEX_BEGIN:
      return DecompressBegin(instance, reinterpret_cast<const ICDECOMPRESSEX*>(p1));
    case ICM_DECOMPRESSEX:
      return Decompress(instance, reinterpret_cast<const ICDECOMPRESSEX*>(p1), 0);
    case ICM_DECOMPRESS_END:
    case ICM_DECOMPRESSEX_END:
      return DecompressEnd(instance);
    case VP6_GET_PREVIEW_FRAME:
      return PreviewFrame(instance, header(p1), reinterpret_cast<const void*>(p2));
    case VP6_SET_REFERENCE_FRAME:
      return SetReferenceFrame(instance, header(p1), reinterpret_cast<const std::uint8_t*>(p2));
    case VP6_SET_SCALING:
      return SetScaling(instance, reinterpret_cast<const char*>(p1));
    case VP6_RECOVERY_FRAME:
      if (instance == nullptr) return ICERR_ERROR;
      if (instance->contexts) ApplyControl(*instance->contexts, 262, 0);
      return ICERR_OK;
    case VP6_SET_POSTPROC_CPU:
      if (instance == nullptr) return ICERR_ERROR;
      // An open instance has a decoder wrapper, since Open refuses to return one without it, so
      // only the instance needs testing.
      instance->decoder->processorShare = static_cast<int>(p1);
      return ICERR_OK;
    case VP6_SET_POSTPROC_LEVEL:
      if (instance == nullptr) return ICERR_ERROR;
      SetFixedPostprocLevel(*instance->decoder, static_cast<int>(p1));
      return ICERR_OK;
    case VP6_SET_ALPHA:
      return SetAlpha(instance, reinterpret_cast<const std::int32_t*>(p1));
    case VP6_GET_ALPHA:
      if (instance == nullptr || p1 == 0) return ICERR_BADPARAM;
      *reinterpret_cast<std::int32_t*>(p1) = instance->alphaEnabled;
      return ICERR_OK;
    case VP6_FORCE_ALPHA:
      return ForceAlpha(instance, p1);
    case VP6_SET_FRAME_TIME: {
      if (instance == nullptr) return ICERR_ERROR;
      // For this message p2 is the size in bytes, and two 32-bit words are needed.
      if (p1 == 0 || p2 < 8) return ICERR_BADPARAM;
      const auto* words = reinterpret_cast<const std::uint32_t*>(p1);
      instance->previousFrameTime = instance->frameTime;
      // The low word comes first: {5, 1} gives 4294967301. Widening as unsigned keeps a low word
      // with its top bit set from spilling into the upper half.
      instance->frameTime = static_cast<std::int64_t>(static_cast<std::uint64_t>(words[1]) << 32 | words[0]);
      return ICERR_OK;
    }
    case VP6_GET_CODED_PERCENT:
      if (instance == nullptr || !instance->contexts) return ICERR_ERROR;
      // The result goes through p2, unlike VP6_GET_ALPHA, which answers through p1. The figure is
      // that of the first stream.
      if (p2 == 0) return ICERR_BADPARAM;
      *reinterpret_cast<std::int32_t*>(p2) = instance->contexts->parameters.front().percentCoded;
      return ICERR_OK;
    case ICM_GETSTATE:
      return GetState(instance, reinterpret_cast<std::uint8_t*>(p1), p2);
    case ICM_SETSTATE:
      return SetState(instance, reinterpret_cast<const std::uint8_t*>(p1), p2);
    case ICM_GETINFO:
      return GetInfo(instance, reinterpret_cast<ICINFO*>(p1), p2);
    case ICM_ABOUT:
      return p1 == -1 ? ICERR_OK : ICERR_UNSUPPORTED;
    default:
      return ICERR_UNSUPPORTED;
  }
}

}  // namespace vp6
