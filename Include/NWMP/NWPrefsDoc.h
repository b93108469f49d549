#pragma once
// A server program's configuration file in memory, answering which item carries a
// key's name, how many values it has and each value's text and declared type. The
// preference classes derive from it and keep their values in its key map.
#include "NWMP/NWMutex.h"
#include "NWMP/NWXmlDocument.h"
#include "NWMP/PrefInfo.h"
#include "NWMP/StackMemPool.h"
#include "NWMP/TPoolMap.h"

namespace NW {

class NWXmlElement;

class NWPrefsDoc {
public:
    enum class Source { Text, File };

    // Parses the text (or reads the file); a text or file that does not parse leaves the
    // document empty or partial, and lookups then find nothing.
    explicit NWPrefsDoc(const char* textOrPath, Source source = Source::Text);
    virtual ~NWPrefsDoc();
    NWPrefsDoc(const NWPrefsDoc&) = delete;
    NWPrefsDoc& operator=(const NWPrefsDoc&) = delete;

    // The first child of the parent named so, searching "PrefItem" children first, then
    // "PrefListItem", "Object" and "ListObject".
    NWXmlElement* FindItem(NWXmlElement* parent, const char* name) const;
    int GetValueCount(NWXmlElement* item) const;
    // Out name: the "name" attribute (null when absent); out type: "type" or "CharArray".
    const char* GetItemValue(NWXmlElement* item, int index, const char** name, const char** type) const;

    NWMutex& GetLock() { return m_lock; }
    TPoolMap<PrefValueSlot>& GetKeyMap() { return m_keyMap; }
    NWXmlDocument& GetDocument() { return *m_document; }

private:
    NWMutex m_lock;
    StackMemPool m_pool;
    TPoolMap<PrefValueSlot> m_keyMap;
    NWXmlDocument* m_document;
};

} // namespace NW
