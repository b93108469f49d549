/*
 * Writes a track's headers and media boxes, and patches durations in place as the track grows. An
 * UpdateDuration call stores the value before it rewrites the field, so the file and any later
 * full write agree. Changing the handler name resizes the skip behind "minf", which keeps the size
 * of "mdia" constant.
 */
#include "media/filewriters/TrackBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

namespace {

constexpr uint32_t kTimescale = 1000;
// Offsets from the box start (header included) of the fields rewritten in place.
constexpr uint64_t kTrackDurationOffset = 28;
// 12 header bytes and two 4-byte times. The track duration sits at 28 because the track ID and a
// reserved field also come before it.
constexpr uint64_t kMediaTimescaleOffset = 20;
// Three letters in 5 bits each, 'a' being 1: (5 << 10) | (14 << 5) | 7 spells "eng".
constexpr uint16_t kLanguageEnglish = 0x15C7;

uint32_t HandlerType(TrackKind kind) {
  if (kind == kVideoTrack) return Fourcc("vide");
  if (kind == kAudioTrack) return Fourcc("soun");
  return 0;
}

}  // namespace

uint64_t TrackHeaderBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream)
      .U32(m_time)
      .U32(m_time)
      .U32(TrackId(m_kind))
      .U32(0)
      .U32(m_duration)
      .Zeros(8)
      .U16(0)
      .U16(0)
      .U16(m_kind == kAudioTrack ? 0x0100 : 0)
      .U16(0)
      .UnityMatrix()
      .U32(m_width << 16)
      .U32(m_height << 16)
      .Length();
}

// Unlike the movie header's version, this takes a shorter duration as well.
void TrackHeaderBox::UpdateDuration(Tolquin::IVWriteStream* stream, uint32_t duration) {
  m_duration = duration;
  RewriteField(stream, kTrackDurationOffset, [this](Tolquin::IVWriteStream* s) { BoxFields(s).U32(m_duration); });
}

uint64_t MediaHeaderBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).U32(m_time).U32(m_time).U32(kTimescale).U32(m_duration).U16(kLanguageEnglish).U16(0).Length();
}

void MediaHeaderBox::UpdateDuration(Tolquin::IVWriteStream* stream, uint32_t duration) {
  m_duration = duration;
  RewriteField(stream, kMediaTimescaleOffset,
               [this](Tolquin::IVWriteStream* s) { BoxFields(s).U32(kTimescale).U32(m_duration); });
}

uint64_t HandlerBox::WriteBody(Tolquin::IVWriteStream* stream) {
  // The name goes without a terminating zero: its length is the box's.
  return BoxFields(stream).U32(0).U32(m_handlerType).Zeros(12).Text(m_name).Length();
}

MediaBox::MediaBox(TrackKind kind, uint32_t time)
    : Box(Fourcc("mdia")), m_header(time), m_handler(HandlerType(kind)), m_info(kind) {
  // This call also gives m_skip its first payload, so it cannot be dropped. The video name has 11
  // characters, which leaves 1024 - 11 = 1013 bytes.
  SetHandlerName(kind == kVideoTrack ? "MainConcept" : "");
}

// The skip is sized from the stored name, after the cut, so the difference cannot go below zero.
// Only memory changes here; the file shows the name once the box is written again.
void MediaBox::SetHandlerName(const std::string& name) {
  m_handler.SetName(name.substr(0, kNameRoom));
  m_skip.SetPayload(kNameRoom - m_handler.Name().size());
}

uint64_t MediaBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).Child(m_header).Child(m_handler).Child(m_info).Child(m_skip).Length();
}

// Only a video track keeps the given width and height; the others store 0.
TrackBox::TrackBox(TrackKind kind, uint32_t time, uint32_t width, uint32_t height)
    : Box(Fourcc("trak")),
      m_header(kind, time, kind == kVideoTrack ? width : 0, kind == kVideoTrack ? height : 0),
      m_media(kind, time) {}

uint64_t TrackBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).Child(m_header).Child(m_media).Length();
}

}  // namespace Tolquin_New
