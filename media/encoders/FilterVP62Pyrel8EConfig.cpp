// The VP6 filter's settings interfaces: IVP62Pyrel8E2, IVP62Pyrel8Prop, IAMVideoCompression,
// IAMStreamConfig, IPersistStream and ISpecifyPropertyPages.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "media/encoders/FilterVP62Pyrel8E.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

// Writes a getter's result through a caller's pointer, giving E_POINTER for null. The value
// argument is evaluated before this check runs, so a getter whose value has side effects has to
// test the pointer itself first.
template <class T, class V>
HRESULT Give(T* out, V value) {
  if (!out) return E_POINTER;
  *out = static_cast<T>(value);
  return S_OK;
}

// Both ends are included, so a stream index is checked against m_streamCount - 1, while a count of
// array elements is checked against m_streamCount itself.
bool Within(LONG value, LONG low, LONG high) { return value >= low && value <= high; }

// GetInfo's rule for one text: the whole text when the count allows it, else as much as fits
// with a terminator (count kept), else only the count.
void GiveText(const char16_t* text, LPWSTR buffer, int* bytes) {
  const int full = static_cast<int>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
  // A call without a buffer is a size query: the caller learns how many bytes to allocate and can
  // call again.
  if (!buffer) {
    if (bytes) *bytes = full;
    return;
  }
  if (!bytes || *bytes >= full) {
    std::memcpy(buffer, text, static_cast<std::size_t>(full));
    if (bytes) *bytes = full;
    return;
  }
  // Below 2 bytes not even the terminator fits, so the buffer stays untouched and the caller gets
  // the needed size instead.
  if (*bytes < 2) {
    *bytes = full;
    return;
  }
  const int characters = *bytes / 2 - 1;
  std::memcpy(buffer, text, static_cast<std::size_t>(characters) * sizeof(char16_t));
  buffer[characters] = 0;
}

}  // namespace

// Serves the settings kept as the filter's own LONG members; SetStored does the same for those in
// the settings block. The caller evaluates the range check and passes its result, so a rejected
// value leaves both the field and the pending flag as they were.
HRESULT FilterVP62Pyrel8E::SetPending(LONG& field, LONG value, bool valid) {
  if (!valid) return E_INVALIDARG;
  field = value;
  // Set after the field, not before: the flag is atomic, so a thread that sees it raised here also
  // sees the value written above it.
  m_reconfigurePending = true;
  return S_OK;
}

// Takes pointers to members, so one body can serve the int32 fields of m_stored. The optional
// second member is a feature's on/off switch, which is turned on when a parameter of that feature
// is set.
HRESULT FilterVP62Pyrel8E::SetStored(std::int32_t Vp6EncoderSettings::*field, LONG value, bool valid,
                                     std::int32_t Vp6EncoderSettings::*enables) {
  if (!valid) return E_INVALIDARG;
  m_stored.*field = value;
  // Reached only for a valid value, and it does not depend on what the value is: an automatic key
  // frame threshold of 0 still switches automatic key frames on. To keep the feature off, call its
  // own Enabled setter with 0 after its parameters.
  if (enables) m_stored.*enables = 1;
  m_reconfigurePending = true;
  return S_OK;
}

// ---- IVP62Pyrel8E2: streams ----

HRESULT FilterVP62Pyrel8E::SetStreamCount(LONG count) {
  // An invalid count gives E_FAIL here, not the E_INVALIDARG of the other setters. The accepted
  // count then bounds the stream indexes and array lengths that later calls may pass, so set it
  // before the per-stream values. This call does not regroup the streams; SetSizes does.
  if (!Within(count, 1, vp6::kMaxOutputStreams)) return E_FAIL;
  m_streamCount = count;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::SetAlpha(LONG alpha) {
  // Fails even for a request to turn alpha off when the connections do not allow alpha. A caller
  // therefore has to set it after the input is connected and before output 0 is.
  if (!AlphaCapable()) return E_FAIL;
  m_alpha = alpha != 0;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::SetAlphaBitratePercent(LONG percent) {
  if (!AlphaCapable()) return E_FAIL;
  m_alphaBitratePercent = percent;
  return S_OK;
}

// Alpha can be chosen while the input is connected with RGB32, a format with a spare fourth byte
// per pixel, and the first output is still unconnected. The answer is worked out afresh on each
// call because pins connect and disconnect between calls; m_alphaCapable just keeps the latest
// result.
bool FilterVP62Pyrel8E::AlphaCapable() {
  FilterLock lock(this);
  const EncoderOutputPin* first = Output(0);
  m_alphaCapable = !(first && first->IsConnected()) && Input().IsConnected() &&
                   Input().ConnectionType().subtype == MEDIASUBTYPE_RGB32;
  return m_alphaCapable;
}

HRESULT FilterVP62Pyrel8E::SetBitrate(LONG kbps) { return SetPending(m_bitRates[0], kbps, kbps > 0); }

HRESULT FilterVP62Pyrel8E::SetBitrates(LONG count, const LONG* kbps) {
  // The checks run in this order so that any_of walks the array only once its length and pointer
  // are known to be good. A count of 0 passes even with a null pointer and changes nothing. One
  // rate below 1 rejects the whole array before anything is copied.
  if (!Within(count, 0, m_streamCount) || (count > 0 && !kbps) ||
      std::any_of(kbps, kbps + count, [](LONG rate) { return rate < 1; }))
    return E_INVALIDARG;
  // A count below m_streamCount replaces the leading streams and leaves the rest: with three
  // streams, a count of 2 keeps the rate of stream 2.
  std::copy_n(kbps, count, m_bitRates);
  if (count > 0) m_reconfigurePending = true;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::SetQuality(LONG quality) { return SetPending(m_qualities[0], quality, Within(quality, 0, 63)); }

HRESULT FilterVP62Pyrel8E::SetQualities(LONG count, const LONG* qualities) {
  // Follows the same all-or-nothing order as SetBitrates, with the range 0 to 63 that SetQuality
  // uses for stream 0.
  if (!Within(count, 0, m_streamCount) || (count > 0 && !qualities) ||
      std::any_of(qualities, qualities + count, [](LONG q) { return !Within(q, 0, 63); }))
    return E_INVALIDARG;
  std::copy_n(qualities, count, m_qualities);
  if (count > 0) m_reconfigurePending = true;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::SetSizes(LONG count, const Vp6StreamSize* sizes) {
  // Unlike the bit-rate and quality arrays, a null pointer is refused here even when the count is
  // 0.
  if (!sizes || count < 0 || count > m_streamCount) return E_INVALIDARG;
  std::copy_n(sizes, count, m_sizes);
  ryxcommon::OS::Lock groups(&m_groupsLock);
  // Groups are built from the stream count, sizes and bit rates as they stand now, so set the
  // count and the rates first. The lock keeps readers such as IsStreamSharingEncoder from walking
  // the list while it is replaced.
  m_groups = GroupStreams(m_streamCount, m_sizes, m_bitRates);
  return S_OK;
}

// ---- IVP62Pyrel8E2: encoder settings ----

HRESULT FilterVP62Pyrel8E::SetKeyFrameDataTarget(LONG target) {
  return SetStored(&Vp6EncoderSettings::keyFrameDataTarget, target, target > 0);
}
HRESULT FilterVP62Pyrel8E::SetAutoKeyFrameEnabled(LONG enabled) {
  return SetStored(&Vp6EncoderSettings::autoKeyFrameEnabled, enabled, Within(enabled, 0, 1));
}
HRESULT FilterVP62Pyrel8E::SetAutoKeyFrameThreshold(LONG threshold) {
  // A valid threshold also sets autoKeyFrameEnabled to 1, as does a valid minimum distance below.
  return SetStored(&Vp6EncoderSettings::autoKeyFrameThreshold, threshold, Within(threshold, 0, 100),
                   &Vp6EncoderSettings::autoKeyFrameEnabled);
}
HRESULT FilterVP62Pyrel8E::SetMinimumDistanceToKeyFrame(LONG distance) {
  return SetStored(&Vp6EncoderSettings::minimumDistanceToKeyFrame, distance, distance > 0,
                   &Vp6EncoderSettings::autoKeyFrameEnabled);
}
HRESULT FilterVP62Pyrel8E::SetForceKeyFrameEvery(LONG frames) { return SetPending(m_forceKeyFrameEvery, frames, frames >= 0); }
HRESULT FilterVP62Pyrel8E::SetNoiseSensitivity(LONG sensitivity) {
  return SetPending(m_noiseSensitivity, sensitivity, sensitivity >= 0);
}
HRESULT FilterVP62Pyrel8E::SetAllowDF(LONG allow) { return SetPending(m_allowDF, allow, Within(allow, 0, 1)); }
HRESULT FilterVP62Pyrel8E::SetSpeed(LONG speed) { return SetPending(m_speed, speed, Within(speed, 0, 16)); }
HRESULT FilterVP62Pyrel8E::SetFixedQ(LONG fixed) { return SetStored(&Vp6EncoderSettings::fixedQ, fixed, Within(fixed, 0, 1)); }
HRESULT FilterVP62Pyrel8E::SetStartingBufferLevel(LONG level) {
  return SetPending(m_startingBufferLevel, level, Within(level, 0, 300000));
}
HRESULT FilterVP62Pyrel8E::SetOptimalBufferLevel(LONG level) {
  return SetPending(m_optimalBufferLevel, level, Within(level, 0, 300000));
}
HRESULT FilterVP62Pyrel8E::SetDropFramesWaterMark(LONG mark) {
  return SetStored(&Vp6EncoderSettings::dropFramesWaterMark, mark, Within(mark, 0, 100));
}
HRESULT FilterVP62Pyrel8E::SetErrorResilientMode(LONG mode) {
  return SetStored(&Vp6EncoderSettings::errorResilientMode, mode, Within(mode, 0, 1));
}
HRESULT FilterVP62Pyrel8E::SetBestAllowedQ(LONG quality) {
  if (!Within(quality, 0, 63)) return E_INVALIDARG;
  // Choosing a best allowed quantizer ends fixed-quantizer mode. The range check stands before
  // this line, and SetStored is then told the value is valid, so that a rejected value does not
  // clear fixedQ.
  m_stored.fixedQ = 0;
  return SetStored(&Vp6EncoderSettings::bestAllowedQ, quality, true);
}
HRESULT FilterVP62Pyrel8E::SetUnderShootPct(LONG percent) {
  return SetStored(&Vp6EncoderSettings::underShootPct, percent, Within(percent, 0, 100));
}
HRESULT FilterVP62Pyrel8E::SetMaxAllowedDatarate(LONG rate) {
  return SetStored(&Vp6EncoderSettings::maxAllowedDatarate, rate, rate >= 0);
}
HRESULT FilterVP62Pyrel8E::SetMaximumBufferSize(LONG size) {
  return SetPending(m_maximumBufferSize, size, Within(size, 0, 300000));
}
HRESULT FilterVP62Pyrel8E::SetTwoPassVBREnabled(LONG enabled) {
  return SetStored(&Vp6EncoderSettings::twoPassVBREnabled, enabled, Within(enabled, 0, 1));
}
HRESULT FilterVP62Pyrel8E::SetTwoPassVBRBias(LONG bias) {
  // The bias and both section limits switch two-pass VBR on as a side effect, so a caller who
  // wants it off passes 0 to SetTwoPassVBREnabled last.
  return SetStored(&Vp6EncoderSettings::twoPassVBRBias, bias, Within(bias, 0, 100), &Vp6EncoderSettings::twoPassVBREnabled);
}
HRESULT FilterVP62Pyrel8E::SetTwoPassVBRMaxSection(LONG section) {
  return SetStored(&Vp6EncoderSettings::twoPassVBRMaxSection, section, section >= 0,
                   &Vp6EncoderSettings::twoPassVBREnabled);
}
HRESULT FilterVP62Pyrel8E::SetTwoPassVBRMinSection(LONG section) {
  return SetStored(&Vp6EncoderSettings::twoPassVBRMinSection, section, section >= 0,
                   &Vp6EncoderSettings::twoPassVBREnabled);
}
HRESULT FilterVP62Pyrel8E::SetMode(LONG mode) { return SetPending(m_mode, mode, Within(mode, 0, 5)); }
HRESULT FilterVP62Pyrel8E::SetEndUsage(LONG usage) { return SetPending(m_endUsage, usage, Within(usage, 0, 100)); }
HRESULT FilterVP62Pyrel8E::SetSharpness(LONG sharpness) {
  return SetStored(&Vp6EncoderSettings::sharpness, sharpness, Within(sharpness, 0, 10));
}
HRESULT FilterVP62Pyrel8E::SetFirstPassFile(const char* name) {
  if (!name) return E_INVALIDARG;
  // strnlen stops at kPathBytes, so a name with no terminator within that length is never read
  // further and is refused by the next check. The longest accepted name has kPathBytes - 1 bytes,
  // which leaves room for a zero.
  const std::size_t length = strnlen(name, Vp6EncoderSettings::kPathBytes);
  if (length >= Vp6EncoderSettings::kPathBytes) return E_INVALIDARG;
  // Clearing the whole array first supplies the terminator and keeps the tail of a longer earlier
  // name from staying in the block.
  m_stored.firstPassFile.fill(0);
  std::memcpy(m_stored.firstPassFile.data(), name, length);
  m_reconfigurePending = true;
  return S_OK;
}
HRESULT FilterVP62Pyrel8E::SetDeleteFirstPassFiles(LONG remove) {
  return SetStored(&Vp6EncoderSettings::deleteFirstPassFiles, remove, Within(remove, 0, 1));
}

// ---- IVP62Pyrel8E2: getters ----

HRESULT FilterVP62Pyrel8E::GetAlphaCapable(BYTE* capable) { return capable ? Give(capable, AlphaCapable()) : E_POINTER; }
HRESULT FilterVP62Pyrel8E::GetAlpha(BYTE* alpha) { return Give(alpha, m_alpha); }
HRESULT FilterVP62Pyrel8E::GetAlphaBitratePercent(LONG* percent) { return Give(percent, m_alphaBitratePercent); }
HRESULT FilterVP62Pyrel8E::GetBitrate(LONG stream, LONG* kbps) {
  if (!kbps) return E_POINTER;
  if (!Within(stream, 0, m_streamCount - 1)) return E_INVALIDARG;
  // A rate handed over by ChangeBitrate is reported at once, before the receiving thread has taken
  // it. With 500 in the table and a pending change to 800, stream 0 reads 800; the other streams
  // read straight from the table.
  ryxcommon::OS::Lock handover(&m_handoverLock);
  *kbps = stream == 0 && m_handover.bitRateChanged ? m_handover.bitRate : m_bitRates[stream];
  return S_OK;
}
HRESULT FilterVP62Pyrel8E::GetQualities(LONG* qualities) {
  if (!qualities) return E_POINTER;
  // Writes one value per configured stream, so the caller's array must hold m_streamCount
  // elements.
  std::copy_n(m_qualities, m_streamCount, qualities);
  return S_OK;
}
HRESULT FilterVP62Pyrel8E::GetKeyFrameDataTarget(LONG* target) { return Give(target, m_stored.keyFrameDataTarget); }
HRESULT FilterVP62Pyrel8E::GetAutoKeyFrameEnabled(LONG* enabled) { return Give(enabled, m_stored.autoKeyFrameEnabled); }
HRESULT FilterVP62Pyrel8E::GetAutoKeyFrameThreshold(LONG* threshold) { return Give(threshold, m_stored.autoKeyFrameThreshold); }
HRESULT FilterVP62Pyrel8E::GetMinimumDistanceToKeyFrame(LONG* distance) {
  return Give(distance, m_stored.minimumDistanceToKeyFrame);
}
HRESULT FilterVP62Pyrel8E::GetForceKeyFrameEvery(LONG* frames) { return Give(frames, m_forceKeyFrameEvery); }
HRESULT FilterVP62Pyrel8E::GetNoiseSensitivity(LONG* sensitivity) { return Give(sensitivity, m_noiseSensitivity); }
HRESULT FilterVP62Pyrel8E::GetAllowDF(LONG* allow) { return Give(allow, m_allowDF); }
HRESULT FilterVP62Pyrel8E::GetSpeed(LONG* speed) { return Give(speed, m_speed); }
HRESULT FilterVP62Pyrel8E::GetFixedQ(LONG* fixed) { return Give(fixed, m_stored.fixedQ); }
HRESULT FilterVP62Pyrel8E::GetStartingBufferLevel(LONG* level) { return Give(level, m_startingBufferLevel); }
HRESULT FilterVP62Pyrel8E::GetOptimalBufferLevel(LONG* level) { return Give(level, m_optimalBufferLevel); }
HRESULT FilterVP62Pyrel8E::GetDropFramesWaterMark(LONG* mark) { return Give(mark, m_stored.dropFramesWaterMark); }
HRESULT FilterVP62Pyrel8E::GetErrorResilientMode(LONG* mode) { return Give(mode, m_stored.errorResilientMode); }
HRESULT FilterVP62Pyrel8E::GetBestAllowedQ(LONG* quality) { return Give(quality, m_stored.bestAllowedQ); }
HRESULT FilterVP62Pyrel8E::GetUnderShootPct(LONG* percent) { return Give(percent, m_stored.underShootPct); }
HRESULT FilterVP62Pyrel8E::GetMaxAllowedDatarate(LONG* rate) { return Give(rate, m_stored.maxAllowedDatarate); }
HRESULT FilterVP62Pyrel8E::GetMaximumBufferSize(LONG* size) { return Give(size, m_maximumBufferSize); }
HRESULT FilterVP62Pyrel8E::GetTwoPassVBREnabled(LONG* enabled) { return Give(enabled, m_stored.twoPassVBREnabled); }
HRESULT FilterVP62Pyrel8E::GetTwoPassVBRBias(LONG* bias) { return Give(bias, m_stored.twoPassVBRBias); }
HRESULT FilterVP62Pyrel8E::GetTwoPassVBRMaxSection(LONG* section) { return Give(section, m_stored.twoPassVBRMaxSection); }
HRESULT FilterVP62Pyrel8E::GetTwoPassVBRMinSection(LONG* section) { return Give(section, m_stored.twoPassVBRMinSection); }
HRESULT FilterVP62Pyrel8E::GetMode(LONG* mode) { return Give(mode, m_mode); }
HRESULT FilterVP62Pyrel8E::GetEndUsage(LONG* usage) { return Give(usage, m_endUsage); }
HRESULT FilterVP62Pyrel8E::GetSharpness(LONG* sharpness) { return Give(sharpness, m_stored.sharpness); }
HRESULT FilterVP62Pyrel8E::GetFirstPassFile(char** buffer) {
  // The caller supplies the memory: *buffer must already point to at least kPathBytes bytes, since
  // the whole fixed-size array is copied, zeros included. Nothing is allocated here.
  if (!buffer || !*buffer) return E_POINTER;
  std::memcpy(*buffer, m_stored.firstPassFile.data(), Vp6EncoderSettings::kPathBytes);
  return S_OK;
}
HRESULT FilterVP62Pyrel8E::GetDeleteFirstPassFiles(LONG* remove) { return Give(remove, m_stored.deleteFirstPassFiles); }

// ---- IVP62Pyrel8E2: preview, key frames, on-the-fly changes, statistics ----

HRESULT FilterVP62Pyrel8E::SetPreviewStream(LONG stream) {
  if (!Within(stream, 0, m_streamCount - 1)) return E_INVALIDARG;
  FilterLock lock(this);
  RequestPreviewStream(stream);
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::IsStreamSharingEncoder(LONG stream, BYTE* sharing) {
  if (!sharing) return E_POINTER;
  if (!Within(stream, 0, m_streamCount - 1)) return E_INVALIDARG;
  // Groups can be replaced by SetSizes on another thread, so the search holds the groups lock. A
  // stream shares its encoder when its group has two or more entries.
  ryxcommon::OS::Lock groups(&m_groupsLock);
  for (const Vp6Group& group : m_groups)
    for (const Vp6GroupEntry& entry : group.entries)
      if (entry.stream == stream) *sharing = group.entries.size() >= 2 ? 1 : 0;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::SetKeyFrameInterval(LONG milliseconds) {
  m_keyFrameInterval = milliseconds;
  // Forgets the time of the last key frame by putting in the lowest possible time, so the new
  // interval is not measured from a key frame made under the old one.
  m_lastKeyFrameTime = std::numeric_limits<REFERENCE_TIME>::min();
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::GetKeyFrameInterval(LONG* milliseconds) { return Give(milliseconds, m_keyFrameInterval); }

// Leaves the rate in m_handover instead of changing the stream table, which the receiving thread
// may be using. TakeHandover applies it later. There is one slot: if 500 and then 800 arrive
// before it is taken, 800 and the second call's `now` win.
HRESULT FilterVP62Pyrel8E::ChangeBitrate(LONG, LONG kbps, BYTE now) {
  if (kbps <= 0) return E_INVALIDARG;
  ryxcommon::OS::Lock handover(&m_handoverLock);
  m_handover.bitRateChanged = true;
  m_handover.bitRate = kbps;
  m_handover.now = now != 0;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::SetOutgoingFpsPercent(LONG, LONG percent) { return m_gate.RequestPercent(percent); }

void FilterVP62Pyrel8E::TakeHandover() {
  Handover taken;
  {
    ryxcommon::OS::Lock handover(&m_handoverLock);
    // Copying and clearing in one step under the lock means a request is applied once, and one
    // that arrives afterwards waits for the next call. The lock is released at the end of this
    // scope, so it is not held while the groups lock is taken below.
    taken = std::exchange(m_handover, Handover{});
  }
  if (taken.bitRateChanged) {
    // The rate is kept in three places: the settings block that GetSettings returns, the table
    // behind GetBitrate, and the group entry. All three are updated here so that they agree.
    m_stored.targetBitRate[0] = taken.bitRate;
    m_bitRates[0] = taken.bitRate;
    // The group entry that holds stream 0, wherever its group sorted.
    ryxcommon::OS::Lock groups(&m_groupsLock);
    for (Vp6Group& group : m_groups)
      for (Vp6GroupEntry& entry : group.entries)
        if (entry.stream == 0) entry.bitRate = taken.bitRate;
    // Assigned, not merely raised, so a later request without `now` withdraws an earlier immediate
    // one. An immediate request ends up with both flags set, any other with just the next one.
    m_changeNow = taken.now;
    m_changeAtNextKeyFrame = true;
  }
}

HRESULT FilterVP62Pyrel8E::GetIncomingFps(double* fps) { return Give(fps, m_gate.CurrentInputFrameRate()); }
HRESULT FilterVP62Pyrel8E::GetAverageFps(double* fps) { return Give(fps, m_gate.AverageInputFrameRate()); }
HRESULT FilterVP62Pyrel8E::GetDroppedPerSecond(double* fps) { return Give(fps, m_gate.DroppedFramesLastSecond()); }
HRESULT FilterVP62Pyrel8E::GetDroppedTotal(double* total) { return Give(total, m_gate.DroppedFramesTotal()); }

// ---- IVP62Pyrel8Prop ----

HRESULT FilterVP62Pyrel8E::SetSettings(const BYTE* settings) {
  if (!settings) return E_POINTER;
  // Replaces the whole settings block, so the caller must pass a complete one. Settings held in
  // the filter's own members, such as m_speed and m_mode, are not written here.
  m_stored = Vp6EncoderSettings::Read(settings);
  m_reconfigurePending = true;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::GetSettings(BYTE** settings) {
  if (!settings) return E_POINTER;
  // The caller receives a pointer into m_snapshot, not a copy of its own: it must not free it, and
  // the next GetSettings call overwrites the contents. Later setter calls do not show through,
  // because the snapshot is separate from m_stored.
  m_snapshot = m_stored.Bytes();
  *settings = m_snapshot.data();
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::SetDirty(LONG dirty) {
  m_persist.SetDirty(dirty != 0);
  return S_OK;
}

// IsDirty answers in the IPersistStream way, S_OK for changed and S_FALSE for unchanged, so it is
// compared with S_OK to get 1 or 0.
HRESULT FilterVP62Pyrel8E::GetDirty(LONG* dirty) { return Give(dirty, m_persist.IsDirty() == S_OK); }

// ---- IAMVideoCompression ----

HRESULT FilterVP62Pyrel8E::put_KeyFrameRate(LONG keyFrameRate) {
  // Despite the method's name, the value lands in m_frameRate, which counts thousandths: 30 is
  // stored as 30000. The getter divides by 1000 and drops the fraction, so a stored 29970 would
  // read as 29.
  m_frameRate = keyFrameRate * 1000;
  return S_OK;
}
HRESULT FilterVP62Pyrel8E::get_KeyFrameRate(LONG* keyFrameRate) { return Give(keyFrameRate, m_frameRate / 1000); }
HRESULT FilterVP62Pyrel8E::put_Quality(double quality) {
  m_compressionQuality = quality;
  return S_OK;
}
HRESULT FilterVP62Pyrel8E::get_Quality(double* quality) { return Give(quality, m_compressionQuality); }

HRESULT FilterVP62Pyrel8E::GetInfo(LPWSTR version, int* versionBytes, LPWSTR description, int* descriptionBytes,
                                   LONG* defaultKeyFrameRate, LONG* defaultPFramesPerKey, double* defaultQuality,
                                   LONG* capabilities) {
  GiveText(u"6.2.1.0", version, versionBytes);
  GiveText(u"VP62 Pyrel 8 Encoder", description, descriptionBytes);
  // Each output pointer is optional, and a null one is skipped without failing the call. The rate
  // and quality given as defaults are the current settings, not fixed constants.
  if (defaultKeyFrameRate) *defaultKeyFrameRate = m_frameRate / 1000;
  if (defaultPFramesPerKey) *defaultPFramesPerKey = 0;
  if (defaultQuality) *defaultQuality = m_compressionQuality;
  if (capabilities) *capabilities = CompressionCaps_CanQuality | CompressionCaps_CanCrunch | CompressionCaps_CanKeyFrame;
  return S_OK;
}

// ---- IAMStreamConfig ----

HRESULT FilterVP62Pyrel8E::SetFormat(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  FilterLock lock(this);
  if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!Input().IsConnected()) return VFW_E_NOT_CONNECTED;
  EncoderOutputPin* first = Output(0);
  MediaType proposed;
  ryxcommon::DS::CopyMediaType(type, &proposed, true);
  // Asking for the type already in use succeeds without disturbing the connection.
  if (first->IsConnected() && first->ConnectionType() == proposed) return S_OK;
  // The filter's own rules are checked before the connected pin is asked, so the downstream filter
  // sees only types this one can produce.
  if (!AcceptsOutputType(0, *type, true)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (first->IsConnected()) {
    // QueryAccept refuses with S_FALSE, which is a success code, so the test is against S_OK and
    // not FAILED.
    if (first->ConnectedPin()->QueryAccept(type) != S_OK) return VFW_E_INVALIDMEDIATYPE;
    // Reconnecting through the graph makes the pins negotiate again. Outside a graph there is
    // nothing to do it with, and the call still returns S_OK.
    if (IFilterGraph* graph = Graph()) graph->Reconnect(first);
  }
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  FilterLock lock(this);
  // When output 0 is connected, its agreed type is returned; otherwise the first type it would
  // offer. GetMediaType is compared with S_OK because running out of types is reported by a
  // success code. The caller owns the returned record and must free it.
  EncoderOutputPin* first = Output(0);
  MediaType offered;
  if (first->IsConnected())
    offered = first->ConnectionType();
  else if (first->GetMediaType(0, &offered) != S_OK)
    return E_FAIL;
  *type = offered.CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
}

// The size of 128 is that of VIDEO_STREAM_CONFIG_CAPS, the structure GetStreamCaps copies out, so
// a caller can allocate its buffer from this answer.
HRESULT FilterVP62Pyrel8E::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = 1;
  *size = 128;
  return S_OK;
}

HRESULT FilterVP62Pyrel8E::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type || !caps) return E_POINTER;
  // One capability exists, at index 0. Any other index gets VFW_S_NO_MORE_ITEMS, a success code,
  // so a caller that loops until failure would not stop here.
  if (index != 0) return VFW_S_NO_MORE_ITEMS;
  const HRESULT hr = GetFormat(type);
  if (FAILED(hr)) return hr;
  // Zero-initialized, so the members not set below reach the caller as 0. The caps buffer must
  // hold the full structure.
  VIDEO_STREAM_CONFIG_CAPS config{};
  config.MinOutputSize = {32, 32};
  config.MaxOutputSize = {1600, 1200};
  config.OutputGranularityX = 16;
  config.OutputGranularityY = 16;
  std::memcpy(caps, &config, sizeof config);
  return S_OK;
}

// ---- IPersistStream ----

void FilterVP62Pyrel8E::ResetFixedFields() {
  m_stored.allowSpatialResampling = 0;
  m_stored.hScale = m_stored.hRatio = m_stored.vScale = m_stored.vRatio = 1;
  m_stored.scalingMode = 0;
  m_stored.resampleDownWaterMark = 0;
  m_stored.resampleUpWaterMark = 0;
  m_stored.fourcc = MakeFourCC('V', 'P', '6', '2');
}

// Fills kPersistedSize bytes: the settings, one alpha byte, then the percent with its lowest byte
// first. A percent of 300 (0x12C) is written as 2C 01 00 00. Restore must be kept in step with
// this layout.
void FilterVP62Pyrel8E::Store(BYTE* block) {
  m_stored.Write(block);
  block[Vp6EncoderSettings::kSize] = m_alpha ? 1 : 0;
  for (int i = 0; i < 4; ++i)
    block[Vp6EncoderSettings::kSize + 1 + i] = static_cast<BYTE>(static_cast<std::uint32_t>(m_alphaBitratePercent) >> (8 * i));
}

void FilterVP62Pyrel8E::Restore(const BYTE* block) {
  m_stored = Vp6EncoderSettings::Read(block);
  m_alpha = block[Vp6EncoderSettings::kSize] != 0;
  std::uint32_t percent = 0;
  // Rebuilds the percent from its four bytes: 2C 01 00 00 gives 0x2C + 0x100 = 300. Working in an
  // unsigned type keeps the shift into the top bit well defined, and the cast below brings back a
  // negative value.
  for (int i = 0; i < 4; ++i) percent |= static_cast<std::uint32_t>(block[Vp6EncoderSettings::kSize + 1 + i]) << (8 * i);
  m_alphaBitratePercent = static_cast<LONG>(percent);
}

HRESULT FilterVP62Pyrel8E::IsDirty() { return m_persist.IsDirty(); }

HRESULT FilterVP62Pyrel8E::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  const HRESULT hr = m_persist.Load(stream);
  // Done after the load so that the fixed fields hold whatever the stream brought in. A failed
  // load skips it.
  if (SUCCEEDED(hr)) ResetFixedFields();
  return hr;
}

HRESULT FilterVP62Pyrel8E::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  // Comes before the write so that the saved block carries the fixed values. The live settings are
  // changed too, even if the write then fails.
  ResetFixedFields();
  return m_persist.Save(stream, clearDirty);
}

HRESULT FilterVP62Pyrel8E::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // One byte more than the block Store fills. IPersistStream asks for an upper bound, so this must
  // grow along with kPersistedSize.
  size->QuadPart = kPersistedSize + 1;
  return S_OK;
}

// ---- ISpecifyPropertyPages ----

HRESULT FilterVP62Pyrel8E::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // The array has to come from CoTaskMemAlloc because the caller frees it with CoTaskMemFree.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof kPageIds));
  if (!pages->pElems) {
    // A count of 0 keeps a caller that ignores the error from walking a null array.
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  std::copy(std::begin(kPageIds), std::end(kPageIds), pages->pElems);
  pages->cElems = 2;
  return S_OK;
}

}  // namespace ryxds
