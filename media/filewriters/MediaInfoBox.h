/*
 * Declares the boxes nested under a track's media information. A parent holds its children by
 * value, except for the media header, whose type depends on the track kind. A write runs down this
 * tree: WriteBody writes its part or, with a null stream, only measures it, and returns the length
 * for the parent to add up. The sample table is reachable from outside, so it can change between
 * writes.
 */
#pragma once
// "minf" of a track: its media header by kind, the data reference to the file itself, and the
// sample table.
#include <memory>

#include "media/filewriters/Box.h"
#include "media/filewriters/SampleTableBox.h"
#include "media/filewriters/TrackKind.h"

namespace Tolquin_New {

class VideoMediaHeaderBox final : public FullBox {
 public:
  VideoMediaHeaderBox() : FullBox(Fourcc("vmhd"), 0, 1) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

class SoundMediaHeaderBox final : public FullBox {
 public:
  SoundMediaHeaderBox() : FullBox(Fourcc("smhd"), 0, 0) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

class NullMediaHeaderBox final : public FullBox {
 public:
  NullMediaHeaderBox() : FullBox(Fourcc("nmhd"), 0, 0) {}
  // No fields, so the box is its header alone.
  uint64_t WriteBody(Tolquin::IVWriteStream*) override { return 0; }
};

// "url " with flags 1: the media are in this file.
class DataEntryUrlBox final : public FullBox {
 public:
  DataEntryUrlBox() : FullBox(Fourcc("url "), 0, 1) {}
  uint64_t WriteBody(Tolquin::IVWriteStream*) override { return 0; }
};

class DataReferenceBox final : public FullBox {
 public:
  DataReferenceBox() : FullBox(Fourcc("dref"), 0, 0) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  DataEntryUrlBox m_entry;
};

class DataInfoBox final : public Box {
 public:
  DataInfoBox() : Box(Fourcc("dinf")) {}
  // Adds no fields of its own. The sizes build up as 12 for "url ", 12 + 4 + 12 = 28 for "dref"
  // and 8 + 28 = 36 for this box.
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override { return m_references.Write(stream); }

 private:
  DataReferenceBox m_references;
};

class MediaInfoBox final : public Box {
 public:
  explicit MediaInfoBox(TrackKind kind);

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  SampleTableBox& Table() { return m_table; }

 private:
  std::unique_ptr<FullBox> m_header;
  DataInfoBox m_data;
  SampleTableBox m_table;
};

}  // namespace Tolquin_New
