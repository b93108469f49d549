/*
 * Builds the tag items and fits them into a fixed reserve. A tag name picks the item type, the
 * value goes into a nested "data" box, and IlstBox takes the finished item's size off its skip.
 */
#include "media/filewriters/UdtaBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

uint64_t DataBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).U32(0).Text(m_value).Length();
}

ItunesMetadataBox::ItunesMetadataBox(const std::string& name, const std::string& value)
    : Box(ItemType(name)), m_data(value.substr(0, kLongestValue)) {}

// Names match exactly, case included. An unknown name still yields an item, with type 0, so a
// caller that wants only known tags has to check first.
uint32_t ItunesMetadataBox::ItemType(const std::string& name) {
  static const struct {
    const char* name;
    uint32_t type;
  } kTypes[] = {{"author", 0xA9617274},     {"copyright", 0xA9707274}, {"description", Fourcc("desc")},
                {"keywords", Fourcc("keyw")}, {"rating", Fourcc("rtng")}, {"title", 0xA96E616D}};
  for (const auto& entry : kTypes)
    if (name == entry.name) return entry.type;
  return 0;
}

// An item costs 8 header bytes, 16 for "data" before its text, and the text. The longest, 254
// bytes, costs 278, so 37 of them fit in 10320. A refused item is destroyed and the list stays as
// it was.
bool IlstBox::AddItem(std::unique_ptr<ItunesMetadataBox> item) {
  const uint64_t size = item->Write(nullptr);
  if (size > m_skip.Payload()) return false;
  m_skip.SetPayload(m_skip.Payload() - size);
  m_items.push_back(std::move(item));
  return true;
}

uint64_t IlstBox::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  for (auto& item : m_items) fields.Child(*item);
  return fields.Child(m_skip).Length();
}

}  // namespace Tolquin_New

namespace Tolquin_New {

MetaBox::MetaBox() : FullBox(Fourcc("meta"), 0, 0), m_handler(Fourcc("mdir")) {}

uint64_t MetaBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).Child(m_handler).Child(m_items).Length();
}

}  // namespace Tolquin_New
