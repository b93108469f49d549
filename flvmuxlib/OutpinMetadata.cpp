// The metadata half of the output pin: the onMetaData record, the placeholder that reserves room
// for it in recordings, the cue points, the engine's entries and the "onFI" frame information.
#include <strings.h>

#include <ctime>
#include <string>

#include "flvmuxlib/Filter.h"
#include "flvmuxlib/Outpin.h"
#include "media/framework/CEcmaArray.h"

namespace RyxFlvMux {

using ryxcommon::DS::FilterLock;
using RyxPyrel::IEcmaArray;

namespace {

// The keys the multiplexer writes itself.
constexpr const char* kReservedKeys[] = {"width", "height", "framerate", "duration",
                                         "creationdate", "onMetadata", "cuePoints"};
constexpr char kVersion[] = "3.1.0.8703";
// The AMF0 string "onMetaData" in front of the record: marker, 16-bit length, 10 characters.
constexpr uint32_t kOnMetaDataName = 13;

// The comparison ignores case, so "Width" and "CUEPOINTS" are refused as well. The key must not be
// null; SetEntry tests that first.
bool Reserved(const char* key) {
  for (const char* reserved : kReservedKeys)
    if (strcasecmp(key, reserved) == 0) return true;
  return false;
}

ComPtr<IEcmaArray> NewArray() {
  ComPtr<IEcmaArray> array(new (std::nothrow) RyxFlvSDK::CEcmaArray);
  return array;
}

}  // namespace

// Starts the record from empty, so entries set before the stream's initialization are gone
// afterwards. initialize_stream calls this after storing its default negative-timestamp threshold,
// which a known frame rate replaces here.
void Outpin::BuildMetadata() {
  m_metadata->Clear();
  m_duration = 0.0;
  if (const VIDEOINFOHEADER* format = m_owner->VideoPin().Format()) {
    m_metadata->SetNumber("width", format->bmiHeader.biWidth);
    m_metadata->SetNumber("height", format->bmiHeader.biHeight);
    if (format->AvgTimePerFrame > 0) {
      // AvgTimePerFrame counts 100 ns units, so 400000 gives 25 frames per second.
      const double rate = 1e7 / double(format->AvgTimePerFrame);
      m_metadata->SetNumber("framerate", rate);
      // The threshold is a count of frames equal to one second of video; EnqVideo holds its run of
      // negative timestamps against it.
      m_neg_video_threshold = rate;
    }
  }
  // The zeros keep a place for these numbers, so the size EmitPlaceholder measures already
  // includes them. NoteTaken overwrites the two timestamps as samples are dequeued.
  m_metadata->SetNumber("duration", 0);
  m_metadata->SetNumber("lasttimestamp", 0);
  m_metadata->SetNumber("lastkeyframetimestamp", 0);

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[64] = {};
  // asctime_r ends its text with a newline, which stays part of the entry. If the local time can't
  // be had, the text is empty.
  if (localtime_r(&now, &local)) asctime_r(&local, text);
  m_creationdate = text;
  m_metadata->SetStringBytes("creationdate", m_creationdate.data(), uint32_t(m_creationdate.size()));
  m_metadata->AddString("lvqeversion", kVersion);

  m_cuepoints = NewArray();
  if (!m_cuepoints) return;
  int index = 0;
  // The inner keys are decimal positions, "0", "1" and so on, in the order the map is walked. The
  // array joins the record only when it has at least one entry.
  for (const auto& entry : m_cuePointMap) m_cuepoints->SetArray(std::to_string(index++).c_str(), entry.second);
  if (index > 0) m_metadata->SetArray("cuepoints", m_cuepoints);
}

void Outpin::EmitPlaceholder() {
  if (!m_handler) return;
  // Streams of the AVC family carry their metadata at the head; only the others reserve room.
  const bool avcFamily = m_have_video ? m_video_kind == VideoKind::kH264 : m_audio_kind == AudioKind::kAac;
  if (avcFamily) return;
  // No data goes along, just the number of bytes to reserve: a record of 200 bytes asks for 213.
  // Entries that are added after this call are not in that figure.
  Deliver(RyxFlvSDK::tPacket::kPlaceholder, 0, nullptr, m_metadata->GetSerializedSize() + kOnMetaDataName,
          m_timeoffset);
}

void Outpin::SendFrameInfo(int64_t start) {
  const bool timecode = m_deviceTimecodeInfo;
  const bool systemTime = m_systemTimeInfo;
  if (!timecode && !systemTime) return;
  // The gate is asked only after one of the two kinds of information is known to be enabled, so a
  // frame with both switched off doesn't touch its state.
  if (!m_frameInfoGate.Take(start, m_frameInfoInterval)) return;
  ComPtr<IEcmaArray> info = NewArray();
  if (!info) return;
  if (timecode) {
    std::string text;
    // A frame without a known timecode still carries the "tc" key.
    if (!m_timecodes.Lookup(start, &text)) text = "undefined";
    info->AddString("tc", text.c_str());
  }
  if (systemTime) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    if (localtime_r(&now.tv_sec, &local)) {
      info->AddString("sd", FrameInfoDate(local).c_str());
      // Nanoseconds are cut down to whole milliseconds: 123456789 becomes 123.
      info->AddString("st", FrameInfoTime(local, unsigned(now.tv_nsec / 1000000)).c_str());
    } else {
      info->AddString("sd", "undefined");
      info->AddString("st", "undefined");
    }
  }
  // m_body is the scratch buffer shared by the dequeues, and DeqVidFrame may have built its frame
  // there. That frame must be delivered before this line overwrites it.
  m_body = FrameInfoBody(info);
  // DeqVidFrame has already moved m_video_reftime to the current frame, so the information carries
  // that frame's timestamp.
  Deliver(RyxFlvSDK::tPacket::kScript, m_video_kind == VideoKind::kH264 ? 1 : 2, m_body.data(),
          uint32_t(m_body.size()), PacketTime(m_video_reftime));
}

// RyxPyrel::IMetadata

HRESULT Outpin::CreateEcmaArray(IEcmaArray** array) {
  if (!array) return E_POINTER;
  ComPtr<IEcmaArray> made = NewArray();
  if (!made) return E_OUTOFMEMORY;
  *array = made.Detach();
  return S_OK;
}

// Common path of the setters below. The callback runs before this returns, under the filter lock,
// which is why their lambdas may capture arguments by reference.
HRESULT Outpin::SetEntry(const char* key, const std::function<HRESULT(IEcmaArray*)>& set) {
  if (!key) return E_POINTER;
  if (Reserved(key)) return E_INVALIDARG;
  FilterLock lock(m_owner);
  return set(m_metadata);
}

HRESULT Outpin::SetNumber(const char* key, double value) {
  return SetEntry(key, [&](IEcmaArray* record) { return record->SetNumber(key, value); });
}

HRESULT Outpin::SetBoolean(const char* key, int32_t value) {
  return SetEntry(key, [&](IEcmaArray* record) { return record->SetBoolean(key, value); });
}

HRESULT Outpin::SetString(const char* key, const char* text, uint32_t length) {
  return SetEntry(key, [&](IEcmaArray* record) { return record->SetStringBytes(key, text, length); });
}

HRESULT Outpin::SetStringZ(const char* key, const char* text) {
  return SetEntry(key, [&](IEcmaArray* record) { return record->AddString(key, text); });
}

HRESULT Outpin::SetEcmaArray(const char* key, IEcmaArray* array) {
  return SetEntry(key, [&](IEcmaArray* record) { return record->SetArray(key, array); });
}

IEcmaArray* Outpin::GetMetadata() { return m_metadata; }

// RyxPyrel::ICuePoints

HRESULT Outpin::AddCuePoint(IEcmaArray* array) {
  if (!array) return E_POINTER;
  int32_t type = -1;
  double time = -1;
  // Writing the test as !(time >= 0) also turns away NaN, which a plain time < 0 would let
  // through.
  if (array->GetType("time", &type) != S_OK || type != RyxFlvSDK::CEcmaArray::kNumber ||
      array->GetNumber("time", &time) != S_OK || !(time >= 0))
    return E_INVALIDARG;
  ComPtr<IEcmaArray> clone;
  if (FAILED(array->Clone(&clone.p())) || !clone) return E_OUTOFMEMORY;
  FilterLock lock(m_owner);
  // The key is the time in 100 ns units, 1.5 s being 15000000, so a second point at the same time
  // replaces the first. BuildMetadata reads the map at stream start.
  m_cuePointMap[int64_t(time * 1e7)] = clone;
  return S_OK;
}

}  // namespace RyxFlvMux
