#pragma once
// "trak" of one track kind: "tkhd", then "mdia" with "mdhd", "hdlr", "minf" and a "skip" that
// absorbs the handler name's length, so a track keeps one size whatever its codec.
#include <string>

#include "media/filewriters/Box.h"
#include "media/filewriters/MediaInfoBox.h"
#include "media/filewriters/TrackKind.h"

namespace Tolquin_New {

class TrackHeaderBox final : public FullBox {
 public:
  TrackHeaderBox(TrackKind kind, uint32_t time, uint32_t width, uint32_t height)
      : FullBox(Fourcc("tkhd"), 0, 1), m_kind(kind), m_time(time), m_width(width), m_height(height) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  // Sets the duration (ms) and rewrites that field in place.
  void UpdateDuration(Tolquin::IVWriteStream* stream, uint32_t duration);

 private:
  TrackKind m_kind;
  uint32_t m_time;
  uint32_t m_width;
  uint32_t m_height;
  uint32_t m_duration = 0;
};

class MediaHeaderBox final : public FullBox {
 public:
  explicit MediaHeaderBox(uint32_t time) : FullBox(Fourcc("mdhd"), 0, 0), m_time(time) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  // Sets the duration (ms) and rewrites the timescale and the duration in place.
  void UpdateDuration(Tolquin::IVWriteStream* stream, uint32_t duration);

 private:
  uint32_t m_time;
  uint32_t m_duration = 0;
};

class HandlerBox final : public FullBox {
 public:
  explicit HandlerBox(uint32_t handlerType) : FullBox(Fourcc("hdlr"), 0, 0), m_handlerType(handlerType) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  void SetName(const std::string& name) { m_name = name; }
  const std::string& Name() const { return m_name; }

 private:
  uint32_t m_handlerType;
  std::string m_name;
};

class MediaBox final : public Box {
 public:
  static constexpr uint64_t kNameRoom = 1024;

  MediaBox(TrackKind kind, uint32_t time);

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  // Names are cut to the room the box keeps for them.
  void SetHandlerName(const std::string& name);
  const std::string& HandlerName() const { return m_handler.Name(); }
  MediaHeaderBox& Header() { return m_header; }
  MediaInfoBox& Info() { return m_info; }

 private:
  MediaHeaderBox m_header;
  HandlerBox m_handler;
  MediaInfoBox m_info;
  FreeSpaceBox m_skip;
};

class TrackBox final : public Box {
 public:
  TrackBox(TrackKind kind, uint32_t time, uint32_t width, uint32_t height);

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  TrackHeaderBox& Header() { return m_header; }
  MediaBox& Media() { return m_media; }
  SampleDescriptionBox& Descriptions() { return m_media.Info().Table().Descriptions(); }

 private:
  TrackHeaderBox m_header;
  MediaBox m_media;
};

}  // namespace Tolquin_New
