#pragma once
// "moov" of a fragmented F4V file: "mvhd", "mvex", a fixed slot per track kind (its "trak" once
// active, and a "skip" that holds the slot's size until then), and "udta" with the tags. Every
// variable part has a reserve beside it, so the box never changes size once written and is
// updated in place piece by piece.
#include <memory>
#include <string>

#include "media/filewriters/Box.h"
#include "media/filewriters/MovieExtendsBox.h"
#include "media/filewriters/MovieHeaderBox.h"
#include "media/filewriters/TrackBox.h"
#include "media/filewriters/UdtaBox.h"

namespace Tolquin_New {

class MovieBox final : public Box {
 public:
  MovieBox(uint32_t time, uint32_t width, uint32_t height);

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

  // The in-place operations; each needs the box written once (a null stream changes the tree
  // only, for a box not yet written).
  void ActivateTrack(Tolquin::IVWriteStream* stream, TrackKind kind);
  // False when the track's "stsd" is full.
  bool AddSampleEntry(Tolquin::IVWriteStream* stream, TrackKind kind, std::unique_ptr<SampleDescTypeBox> entry);
  // Takes effect with the next rewrite of the track.
  void SetHandlerName(TrackKind kind, const std::string& name) { m_tracks[kind]->Media().SetHandlerName(name); }
  void RewriteTrack(Tolquin::IVWriteStream* stream, TrackKind kind);
  // False when the tag reserve is used up.
  bool AddTag(Tolquin::IVWriteStream* stream, const std::string& name, const std::string& value);
  void UpdateDurations(Tolquin::IVWriteStream* stream, TrackKind kind, uint32_t duration);

  bool IsActive(TrackKind kind) const { return m_active[kind]; }
  TrackBox& Track(TrackKind kind) { return *m_tracks[kind]; }

 private:
  MovieHeaderBox m_header;
  MovieExtendsBox m_extends;
  std::unique_ptr<TrackBox> m_tracks[kTrackKinds];
  bool m_active[kTrackKinds] = {};
  FreeSpaceBox m_slotSkips[kTrackKinds];
  uint64_t m_slotPositions[kTrackKinds] = {};
  UdtaBox m_udta;
  bool m_written = false;
};

}  // namespace Tolquin_New
