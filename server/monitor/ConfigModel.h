#pragma once
// The monitor's model of one configuration file: a fixed table of entries bound to the pages'
// controls, the TinyXML document, and the reading and writing of the items' values. It edits
// only items the file already has and leaves everything else of the document as it is.
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ConfigEntry.h"
#include "FolderListEntry.h"

class ConfigModel {
public:
    ConfigModel() = default;
    virtual ~ConfigModel() = default;
    ConfigModel(const ConfigModel&) = delete;
    ConfigModel& operator=(const ConfigModel&) = delete;

    // Writes the keys and control ids into the entry table; the values stay.
    virtual void SetUpEntries() = 0;
    // Remembers the path and loads the document (UTF-8); false when the file cannot be read or
    // is not well-formed.
    bool Load(const std::string& path);
    // Copies the items' values into the entries; false when the document has no element.
    bool ReadValues();
    // Copies the entries' values back into the items; false when the document has no element.
    bool WriteValues();
    // Writes the whole document to the remembered path; false, with the reason in
    // GetSaveError, when there is no path or the file cannot be written.
    bool Save();
    const std::string& GetSaveError() const { return m_saveError; }

    // The value of the document's item of that name, also of a key without an entry; empty
    // when the document has none.
    std::string ItemValue(const std::string& name);

    // The first entry of the key, or null.
    ConfigEntry* Find(const std::string& key);
    std::vector<ConfigEntry>& Entries() { return m_entries; }
    FolderListEntry& Folders() { return m_folders; }
    const std::string& GetPath() const { return m_path; }

    // One row of a model's table.
    struct EntrySetupRow {
        const char* key;
        int32_t valueControl;
        int32_t checkControl;
        int32_t spinControl;
        int32_t page;
    };
protected:
    void SetUpTable(const EntrySetupRow* rows, size_t count);
    // Whether the model holds the media-folder list (the core server's file).
    virtual bool HasFolderList() const { return false; }

private:
    // The container of the items (the root element's first child element), or null.
    TiXmlElement* Container();
    // Hands every item with a "name" attribute to the step; false when the document has no
    // element.
    bool WalkItems(void (ConfigModel::*step)(TiXmlElement* item, const std::string& name));
    void ReadItem(TiXmlElement* item, const std::string& name);
    void WriteItem(TiXmlElement* item, const std::string& name);
    void ReadFolders(TiXmlElement* item);
    void WriteFolders(TiXmlElement* item);

    std::vector<ConfigEntry> m_entries;
    FolderListEntry m_folders;
    TiXmlDocument m_document;
    std::string m_path;
    std::string m_saveError;
};
