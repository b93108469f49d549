/*
 * Builds the movie tree with all tracks present but inactive, then changes it in place. The first
 * real write records where each track slot starts; after that, activating a track, adding an entry
 * or tag and updating durations rewrite just the affected boxes. Before that write, or with a null
 * stream, additions and activations change only the tree.
 */
#include "media/filewriters/MovieBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

MovieBox::MovieBox(uint32_t time, uint32_t width, uint32_t height) : Box(Fourcc("moov")), m_header(time) {
  for (int kind = 0; kind < kTrackKinds; ++kind) {
    m_tracks[kind] = std::make_unique<TrackBox>(TrackKind(kind), time, width, height);
    // A dry run measures the track. If it takes 500 bytes, the idle slot is a skip of 8 + 500 =
    // 508; once active, it is 500 plus an empty skip of 8.
    m_slotSkips[kind].SetPayload(m_tracks[kind]->Write(nullptr));
  }
}

uint64_t MovieBox::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  fields.Child(m_header).Child(m_extends);
  for (int kind = 0; kind < kTrackKinds; ++kind) {
    if (stream) stream->GetPosition(&m_slotPositions[kind]);
    if (m_active[kind]) fields.Child(*m_tracks[kind]);
    fields.Child(m_slotSkips[kind]);
  }
  if (stream) m_written = true;
  return fields.Child(m_udta).Length();
}

void MovieBox::ActivateTrack(Tolquin::IVWriteStream* stream, TrackKind kind) {
  // An active track already has its place, so a repeated call changes nothing.
  if (m_active[kind]) return;
  m_active[kind] = true;
  m_slotSkips[kind].SetPayload(0);
  m_extends.Activate(kind);
  if (!stream || !m_written) return;
  RewriteTrack(stream, kind);
  m_extends.Rewrite(stream);
}

void MovieBox::RewriteTrack(Tolquin::IVWriteStream* stream, TrackKind kind) {
  if (!stream || !m_written || !m_active[kind]) return;
  // Track and skip go out together, so the rewrite covers the slot exactly.
  RewriteAt(stream, m_slotPositions[kind], [this, kind](Tolquin::IVWriteStream* s) {
    m_tracks[kind]->Write(s);
    m_slotSkips[kind].Write(s);
  });
}

bool MovieBox::AddSampleEntry(Tolquin::IVWriteStream* stream, TrackKind kind, std::unique_ptr<SampleDescTypeBox> entry) {
  SampleDescriptionBox& descriptions = m_tracks[kind]->Descriptions();
  if (!descriptions.AddEntry(std::move(entry))) return false;
  // An inactive track's entry waits in the tree until ActivateTrack writes the track.
  if (stream && m_written && m_active[kind]) descriptions.Rewrite(stream);
  return true;
}

bool MovieBox::AddTag(Tolquin::IVWriteStream* stream, const std::string& name, const std::string& value) {
  IlstBox& items = m_udta.Items();
  if (!items.AddItem(std::make_unique<ItunesMetadataBox>(name, value))) return false;
  if (stream && m_written) items.Rewrite(stream);
  return true;
}

void MovieBox::UpdateDurations(Tolquin::IVWriteStream* stream, TrackKind kind, uint32_t duration) {
  if (!m_written || !m_active[kind]) return;
  m_header.UpdateDuration(stream, duration);
  m_tracks[kind]->Media().Header().UpdateDuration(stream, duration);
  m_tracks[kind]->Header().UpdateDuration(stream, duration);
}

}  // namespace Tolquin_New
