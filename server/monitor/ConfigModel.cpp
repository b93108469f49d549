/*
 * Moves values between an XML file and a table of entries found by key. SetUpEntries has to fill
 * the table first, then Load parses the file and ReadValues copies the item texts into the
 * entries. After editing, WriteValues puts the entries back into the same document and Save writes
 * that out. Both directions share WalkItems, which hands each named item to ReadItem or WriteItem,
 * and a folder list takes its own path in either.
 */
#include "ConfigModel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* TextOf(const TiXmlElement* element)
{
    // GetText gives null for an element without text; turning that into "" lets the result go
    // straight into a std::string.
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// The first child node's value when it is a text; a new text child when there is no child node;
// an element whose first child node is something else stays as it is.
void SetText(TiXmlElement* element, const std::string& value)
{
    TiXmlNode* first = element->FirstChild();
    if (first == nullptr) element->LinkEndChild(new TiXmlText(value.c_str()));
    else if (first->ToText() != nullptr) first->SetValue(value.c_str());
}

// An item's value: the text of a list's first value ("0" when it has none), else its own text.
std::string ValueOf(const TiXmlElement* item)
{
    // A child element marks the item as a list: one whose first value is "svc" gives "svc", and
    // one whose first value is empty gives "0". An item without child elements gives its own text,
    // or "" when it has none.
    if (const TiXmlElement* first = item->FirstChildElement()) {
        const char* text = first->GetText();
        return text != nullptr ? text : "0";
    }
    return TextOf(item);
}

} // namespace

void ConfigModel::SetUpTable(const EntrySetupRow* rows, size_t count)
{
    // Resizing keeps the entries already there, so setting up the same table again rewrites keys
    // and ids but not values.
    m_entries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        ConfigEntry& entry = m_entries[i];
        entry.key = rows[i].key;
        entry.valueControl = rows[i].valueControl;
        entry.checkControl = rows[i].checkControl;
        entry.spinControl = rows[i].spinControl;
        entry.page = rows[i].page;
    }
}

ConfigEntry* ConfigModel::Find(const std::string& key)
{
    for (ConfigEntry& entry : m_entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

bool ConfigModel::Load(const std::string& path)
{
    m_path = path;
    // When the file cannot be opened, the document stays empty instead of keeping the previous
    // file's content. WriteValues then returns false, which stops ApplyPages before it could save
    // old content under the new path.
    m_document.Clear();
    return m_document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8);
}

TiXmlElement* ConfigModel::Container()
{
    TiXmlElement* root = m_document.FirstChildElement();
    return root != nullptr ? root->FirstChildElement() : nullptr;
}

bool ConfigModel::WalkItems(void (ConfigModel::*step)(TiXmlElement* item, const std::string& name))
{
    if (m_document.FirstChildElement() == nullptr) return false;
    // A root without a child element still counts as success; there are just no items to visit.
    if (TiXmlElement* container = Container())
        for (TiXmlElement* item = container->FirstChildElement(); item != nullptr; item = item->NextSiblingElement())
            if (const char* name = item->Attribute("name")) (this->*step)(item, name);
    return true;
}

bool ConfigModel::ReadValues() { return WalkItems(&ConfigModel::ReadItem); }

bool ConfigModel::WriteValues() { return WalkItems(&ConfigModel::WriteItem); }

void ConfigModel::ReadItem(TiXmlElement* item, const std::string& name)
{
    // The folder list is tested before the table because it fills m_folders and not an entry.
    if (HasFolderList() && name == m_folders.key) {
        ReadFolders(item);
        return;
    }
    ConfigEntry* entry = Find(name);
    if (entry != nullptr) entry->value = ValueOf(item);
}

std::string ConfigModel::ItemValue(const std::string& name)
{
    // With duplicate names the first item wins here, while ReadItem overwrites the entry each time
    // and so ends with the last.
    if (TiXmlElement* container = Container())
        for (TiXmlElement* item = container->FirstChildElement(); item != nullptr; item = item->NextSiblingElement())
            if (const char* itemName = item->Attribute("name"); itemName != nullptr && name == itemName)
                return ValueOf(item);
    return "";
}

void ConfigModel::WriteItem(TiXmlElement* item, const std::string& name)
{
    if (HasFolderList() && name == m_folders.key) {
        WriteFolders(item);
        return;
    }
    ConfigEntry* entry = Find(name);
    // Entries without a value control are read but not written back, and an empty value leaves the
    // item's text in the file as it was.
    if (entry == nullptr || entry->valueControl == ConfigEntry::kNoControl || entry->value.empty()) return;
    TiXmlElement* first = item->FirstChildElement();
    // An empty list value reads as "0"; written back unchanged it would turn an empty token
    // into the token "0".
    if (first != nullptr && first->GetText() == nullptr && entry->value == "0") return;
    SetText(first != nullptr ? first : item, entry->value);
}

void ConfigModel::ReadFolders(TiXmlElement* item)
{
    size_t count = 0;
    // Children beyond kMaxFolders are not read, which keeps count inside the array.
    for (TiXmlElement* child = item->FirstChildElement(); child != nullptr && count < FolderListEntry::kMaxFolders;
         child = child->NextSiblingElement())
        m_folders.values[count++] = TextOf(child);
    // The list read replaces the whole previous one.
    for (size_t i = count; i < FolderListEntry::kMaxFolders; ++i) m_folders.values[i].clear();
}

// Puts the folders into the child elements in order and adds elements when there are too few. With
// two children and four folders, the first two texts are replaced, the third element is a copy of
// the second and the fourth a copy of the third.
void ConfigModel::WriteFolders(TiXmlElement* item)
{
    const size_t count = m_folders.Count();
    TiXmlElement* child = item->FirstChildElement();
    TiXmlElement* last = nullptr;
    for (size_t i = 0; i < count; ++i) {
        // Without at least one child there is no pattern to copy, so the list stays as it is.
        if (child == nullptr) {
            // A new folder: a copy of the last child element, then its text.
            if (last == nullptr) return;
            // InsertEndChild adds a clone that the item owns, attributes included. It stands last,
            // so the next step finds no sibling and copies again if folders remain.
            TiXmlNode* copy = item->InsertEndChild(*last);
            child = copy != nullptr ? copy->ToElement() : nullptr;
            if (child == nullptr) return;
        }
        SetText(child, m_folders.values[i]);
        last = child;
        child = child->NextSiblingElement();
    }
}

bool ConfigModel::Save()
{
    m_saveError.clear();
    if (m_path.empty()) {
        m_saveError = "no configuration file is open";
        return false;
    }
    FILE* file = std::fopen(m_path.c_str(), "w");
    if (file == nullptr) {
        m_saveError = m_path + ": " + std::strerror(errno);
        return false;
    }
    bool written = m_document.SaveFile(file);
    // fclose comes first in the condition so that the file is closed even when SaveFile failed.
    // Its result counts too, because buffered data may fail to reach the disk only at closing.
    if (std::fclose(file) != 0 || !written) {
        m_saveError = m_path + ": the file could not be written";
        return false;
    }
    return true;
}
