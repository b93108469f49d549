/*
 * Loads an XML configuration into a document allocated from the object's own pool and answers
 * lookups by element tag. A caller finds an element with FindItem, asks GetValueCount how many
 * positions it has and reads each with GetItemValue. Elements it returns are nodes of the document
 * and must not outlive this object.
 */
#include "NWMP/NWPrefsDoc.h"

#include "NWMP/NWXmlElement.h"

#include <cstring>

namespace NW {

namespace {

const char kPrefItem[] = "PrefItem";
const char kPrefListItem[] = "PrefListItem";
const char kObject[] = "Object";
const char kListObject[] = "ListObject";

// The value at a list position: counted node by node from the first child element,
// so a comment or text in between holds a position and yields no text.
NWXmlNode* ListPosition(NWXmlElement* item, int index)
{
    NWXmlNode* node = item->FirstChildElement();
    for (int i = 0; node != nullptr && i < index; ++i)
        node = node->NextSibling();
    return node;
}

// Counts nodes of every kind from the first child element on, to agree with ListPosition: an
// element, a text and an element give 3, and position 1 then has no value.
int ListCount(NWXmlElement* item)
{
    int count = 0;
    for (NWXmlNode* node = item->FirstChildElement(); node != nullptr; node = node->NextSibling())
        ++count;
    return count;
}

} // namespace

NWPrefsDoc::NWPrefsDoc(const char* textOrPath, Source source)
    : m_pool(0, true), m_document(nw_xml_new<NWXmlDocument>(m_pool, "NWXmlDocument::new()", m_pool))
{
    if (textOrPath == nullptr)
        return;
    if (source == Source::File)
        m_document->LoadFile(textOrPath, NWXML_ENCODING_UNKNOWN);
    else
        m_document->ParseText(textOrPath, static_cast<int>(std::strlen(textOrPath)), NWXML_ENCODING_UNKNOWN);
}

// The body runs before the members are destroyed, so the document goes while its pool still
// exists.
NWPrefsDoc::~NWPrefsDoc() { nw_xml_destroy(m_document); }

NWXmlElement* NWPrefsDoc::FindItem(NWXmlElement* parent, const char* name) const
{
    if (parent == nullptr || name == nullptr)
        return nullptr;
    // Tag order outranks document order: a "PrefItem" named X is found before a "PrefListItem"
    // named X that stands above it.
    for (const char* kind : {kPrefItem, kPrefListItem, kObject, kListObject}) {
        for (NWXmlElement* e = parent->FirstChildElement(kind); e != nullptr; e = e->NextSiblingElement(kind)) {
            const char* itemName = e->Attribute("name");
            if (itemName != nullptr && std::strcmp(itemName, name) == 0)
                return e;
        }
    }
    return nullptr;
}

int NWPrefsDoc::GetValueCount(NWXmlElement* item) const
{
    if (item == nullptr)
        return 0;
    const NWPString& kind = item->ValueStr();
    if (kind == kPrefItem)
        return item->GetText() != nullptr ? 1 : 0;
    if (kind == kPrefListItem || kind == kListObject)
        return ListCount(item);
    if (kind == kObject)
        return 1;
    return 0; // "EmptyObject" and anything else
}

const char* NWPrefsDoc::GetItemValue(NWXmlElement* item, int index, const char** name, const char** type) const
{
    if (item == nullptr)
        return nullptr;
    // Name and type are filled in even when the index has no value; only a null item leaves them
    // untouched.
    const char* itemType = item->Attribute("type");
    if (name != nullptr)
        *name = item->Attribute("name");
    if (type != nullptr)
        *type = itemType != nullptr ? itemType : "CharArray";

    const NWPString& kind = item->ValueStr();
    if (kind == kPrefItem)
        return index == 0 ? item->GetText() : nullptr;
    if (kind == kPrefListItem) {
        NWXmlNode* node = index >= 0 ? ListPosition(item, index) : nullptr;
        NWXmlElement* element = node != nullptr ? node->ToElement() : nullptr;
        return element != nullptr ? element->GetText() : nullptr;
    }
    // Objects carry no text, so the type overwritten here is what tells a caller why the value is
    // null.
    if (kind == kObject || kind == kListObject) {
        if (type != nullptr)
            *type = "QRZ_Object";
        return nullptr;
    }
    return nullptr;
}

} // namespace NW
