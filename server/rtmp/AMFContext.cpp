/*
 * Keeps the AMF3 reference tables as vectors that grow at the end, so the index returned by a push
 * is the position that later lookups use. Reading and writing have separate tables, and values are
 * stored as raw pointers that are not deleted here.
 */
#include "AMFContext.h"

namespace AMFUtils {

// Leaves the current encoding and the nesting depth as they are.
void AMFContext::Reset(int encodingSide)
{
    if (encodingSide) {
        m_writtenObjects.clear();
        m_writtenStrings.clear();
        m_writtenByteArrays.clear();
        m_writtenArrays.clear();
    } else {
        m_readObjects.clear();
        m_readStrings.clear();
        m_readByteArrays.clear();
        m_readArrays.clear();
    }
}

uint32_t AMFContext::PushReadString(const std::string& text)
{
    m_readStrings.push_back(text);
    return static_cast<uint32_t>(m_readStrings.size() - 1);
}

uint32_t AMFContext::PushWrittenString(const std::string& text)
{
    m_writtenStrings.push_back(text);
    return static_cast<uint32_t>(m_writtenStrings.size() - 1);
}

const std::string* AMFContext::ReadStringAt(uint32_t index) const
{
    // The pointer leads into the vector, so a later push or reset can invalidate it; copy the text
    // at once.
    return index < m_readStrings.size() ? &m_readStrings[index] : nullptr;
}

uint32_t AMFContext::Push(std::vector<AMFVar*>& table, AMFVar* value)
{
    table.push_back(value);
    return static_cast<uint32_t>(table.size() - 1);
}

AMFVar* AMFContext::At(const std::vector<AMFVar*>& table, uint32_t index)
{
    return index < table.size() ? table[index] : nullptr;
}

} // namespace AMFUtils
