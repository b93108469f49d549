#pragma once
// Per-connection AMF state: the encoding being read or written and the AMF3 reference tables.
// Tables borrow their values; they are emptied before every message, so references never cross
// messages.
#include <cstdint>
#include <string>
#include <vector>

namespace AMFUtils {

class AMFVar;

class AMFContext {
public:
    enum Encoding : int { kAMF0 = 0, kAMF3 = 3 };
    // Nesting beyond this ends the decoding of the message.
    static constexpr uint32_t kMaxDepth = 64;

    AMFContext() = default;

    // encodingSide 1 empties the encoding tables, 0 the decoding tables.
    void Reset(int encodingSide);
    void SetEncoding(int encoding) { m_encoding = encoding; }
    int GetEncoding() const { return m_encoding; }

    uint32_t PushReadObject(AMFVar* value) { return Push(m_readObjects, value); }
    uint32_t PushWrittenObject(AMFVar* value) { return Push(m_writtenObjects, value); }
    uint32_t PushReadString(const std::string& text);
    uint32_t PushWrittenString(const std::string& text);
    uint32_t PushReadByteArray(AMFVar* value) { return Push(m_readByteArrays, value); }
    uint32_t PushWrittenByteArray(AMFVar* value) { return Push(m_writtenByteArrays, value); }
    uint32_t PushReadArray(AMFVar* value) { return Push(m_readArrays, value); }
    uint32_t PushWrittenArray(AMFVar* value) { return Push(m_writtenArrays, value); }

    // Null (or no text) beyond the table.
    AMFVar* ReadObjectAt(uint32_t index) const { return At(m_readObjects, index); }
    const std::string* ReadStringAt(uint32_t index) const;
    AMFVar* ReadByteArrayAt(uint32_t index) const { return At(m_readByteArrays, index); }
    AMFVar* ReadArrayAt(uint32_t index) const { return At(m_readArrays, index); }

    // Nesting guard of the readers: false once the depth limit is passed.
    bool Enter() { return ++m_depth <= kMaxDepth; }
    void Leave() { --m_depth; }

private:
    static uint32_t Push(std::vector<AMFVar*>& table, AMFVar* value);
    static AMFVar* At(const std::vector<AMFVar*>& table, uint32_t index);

    int m_encoding = kAMF0;
    uint32_t m_depth = 0;
    std::vector<AMFVar*> m_readObjects, m_writtenObjects;
    std::vector<std::string> m_readStrings, m_writtenStrings;
    std::vector<AMFVar*> m_readByteArrays, m_writtenByteArrays;
    std::vector<AMFVar*> m_readArrays, m_writtenArrays;
};

} // namespace AMFUtils
