#pragma once
// Shared parsing routines of the XML document model, its error codes, encodings and
// the row/column tracking of a parse.
#include "NWMP/NWException.h"
#include "NWMP/StackMemPool.h"

#include <cstdio>
#include <new>
#include <utility>

namespace NW {

class NWPString;

enum NWXmlEncoding { NWXML_ENCODING_UNKNOWN = 0, NWXML_ENCODING_UTF8 = 1, NWXML_ENCODING_LEGACY = 2 };

enum NWXmlError {
    NWXML_NO_ERROR = 0,
    NWXML_ERROR,
    NWXML_ERROR_OPENING_FILE,
    NWXML_ERROR_OUT_OF_MEMORY,
    NWXML_ERROR_PARSING_ELEMENT,
    NWXML_ERROR_FAILED_TO_READ_ELEMENT_NAME,
    NWXML_ERROR_READING_ELEMENT_VALUE,
    NWXML_ERROR_READING_ATTRIBUTES,
    NWXML_ERROR_PARSING_EMPTY,
    NWXML_ERROR_READING_END_TAG,
    NWXML_ERROR_PARSING_UNKNOWN,
    NWXML_ERROR_PARSING_COMMENT,
    NWXML_ERROR_PARSING_DECLARATION,
    NWXML_ERROR_DOCUMENT_EMPTY,
    NWXML_ERROR_EMBEDDED_NULL,
    NWXML_ERROR_PARSING_CDATA,
    NWXML_ERROR_DOCUMENT_TOP_ONLY,
    NWXML_ERROR_STRING_COUNT
};

// Zero-based row and column; -1 when unset.
struct NWXmlCursor {
    int row = -1;
    int col = -1;
};

class NWXmlParsingData {
public:
    NWXmlParsingData(const char* start, int tabSize) : m_start(start), m_stamp(start), m_tabSize(tabSize)
    {
        m_cursor.row = 0;
        m_cursor.col = 0;
    }
    // Moves the cursor to the given position of the parsed text.
    void Stamp(const char* now, NWXmlEncoding encoding);
    const NWXmlCursor& Cursor() const { return m_cursor; }

    // Element nesting: deeper documents are refused instead of exhausting the stack.
    static constexpr int kMaxDepth = 256;
    bool Enter() { return ++m_depth <= kMaxDepth; }
    void Leave() { --m_depth; }

private:
    int m_depth = 0;
    const char* m_start;
    const char* m_stamp;
    int m_tabSize;
    NWXmlCursor m_cursor;
};

class NWXmlBase {
public:
    static void SetCondenseWhiteSpace(bool condense) { s_condenseWhiteSpace = condense; }
    static bool IsWhiteSpaceCondensed() { return s_condenseWhiteSpace; }

    static const char* const errorString[NWXML_ERROR_STRING_COUNT];

    // Writes the text with the five entities and control bytes as "&#x%02X;" into out.
    static void EncodeString(const char* text, int length, NWPString& out);

protected:
    static const char* SkipWhiteSpace(const char* p, NWXmlEncoding encoding);
    static bool IsWhiteSpace(char c);
    static bool IsAlpha(unsigned char c);
    static bool IsAlphaNum(unsigned char c);
    static const char* ReadName(const char* p, NWPString& name);
    static const char* ReadText(const char* p, NWPString& text, bool trimWhiteSpace, const char* endTag,
                                bool ignoreCase, NWXmlEncoding encoding);
    static const char* GetEntity(const char* p, char* value, int& length, NWXmlEncoding encoding);
    static const char* GetChar(const char* p, char* value, int& length, NWXmlEncoding encoding);
    static bool StringEqual(const char* p, const char* tag, bool ignoreCase);
    static void ConvertUTF32ToUTF8(unsigned long input, char* output, int& length);

private:
    static bool s_condenseWhiteSpace;
};

// Builds a model object in the pool; a refused allocation throws with the class's name.
template <typename T, typename... Args>
T* nw_xml_new(const StackMemPool& pool, const char* what, Args&&... args)
{
    void* memory = const_cast<StackMemPool&>(pool).Alloc(sizeof(T));
    if (memory == nullptr)
        throw NWException(what, "Invalid memory pool!");
    return new (memory) T(std::forward<Args>(args)...);
}

// Runs the destructor only: the memory goes back with the pool.
template <typename T>
void nw_xml_destroy(T* object)
{
    if (object != nullptr)
        object->~T();
}

} // namespace NW
