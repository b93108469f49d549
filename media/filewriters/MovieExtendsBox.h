#pragma once
// "mvex": a "trex" per active track, in track order, and a "skip" that keeps the box at 112
// bytes whatever the number of tracks.
#include "media/filewriters/Box.h"
#include "media/filewriters/TrackKind.h"

namespace Tolquin_New {

class TrackExtendsBox final : public FullBox {
 public:
  explicit TrackExtendsBox(TrackKind kind) : FullBox(Fourcc("trex"), 0, 0), m_kind(kind) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  TrackKind m_kind;
};

class MovieExtendsBox final : public Box {
 public:
  MovieExtendsBox();

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  void Activate(TrackKind kind);

 private:
  TrackExtendsBox m_extends[kTrackKinds];
  bool m_active[kTrackKinds] = {};
  FreeSpaceBox m_skip;
};

}  // namespace Tolquin_New
