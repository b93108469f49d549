#pragma once
// "udta" with "meta" and "ilst": the file's text tags as iTunes-style items, followed by a "skip"
// reserve that shrinks by each item's size, so the box keeps one size.
#include <memory>
#include <string>
#include <vector>

#include "media/filewriters/Box.h"
#include "media/filewriters/TrackBox.h"

namespace Tolquin_New {

// "data" with flags 1 (UTF-8 text): 4 locale bytes, then the text without a terminator.
class DataBox final : public FullBox {
 public:
  explicit DataBox(std::string value) : FullBox(Fourcc("data"), 0, 1), m_value(std::move(value)) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  std::string m_value;
};

// One tag: an item whose type names the tag, holding its "data".
class ItunesMetadataBox final : public Box {
 public:
  static constexpr std::size_t kLongestValue = 254;

  // Values longer than kLongestValue characters keep their beginning.
  ItunesMetadataBox(const std::string& name, const std::string& value);
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override { return m_data.Write(stream); }

  // The item type for a tag name: the known names have their own, others 0.
  static uint32_t ItemType(const std::string& name);

 private:
  DataBox m_data;
};

class IlstBox final : public Box {
 public:
  // Ten items of up to 1000 value bytes.
  static constexpr uint64_t kRoom = 10 * 1032;

  IlstBox() : Box(Fourcc("ilst")), m_skip(kRoom) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  // False when the reserve has no room left for the item.
  bool AddItem(std::unique_ptr<ItunesMetadataBox> item);

 private:
  std::vector<std::unique_ptr<ItunesMetadataBox>> m_items;
  FreeSpaceBox m_skip;
};

class MetaBox final : public FullBox {
 public:
  MetaBox();
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
  IlstBox& Items() { return m_items; }

 private:
  HandlerBox m_handler;
  IlstBox m_items;
};

class UdtaBox final : public Box {
 public:
  UdtaBox() : Box(Fourcc("udta")) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override { return m_meta.Write(stream); }
  IlstBox& Items() { return m_meta.Items(); }

 private:
  MetaBox m_meta;
};

}  // namespace Tolquin_New
