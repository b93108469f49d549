#pragma once
// A text kept in a memory pool and shared, without copy-on-write, by all copies of one string: a
// change made through any copy is seen by all of them. The share counter is atomic, so copies may
// be released on different threads, but changes must not race with other users of the text.

#include <atomic>
#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWString.h"
#include "NWMP/StackMemPool.h"

namespace NW {

// The storage of one pool string. A string with a pool of its own keeps a short text inside itself
// and makes the pool only when the text outgrows that room: most such strings are names and values
// of a few bytes, and a pool's first block is 1 KiB.
class NWPStringData : public NWPooled<NWPStringData, 100> {
public:
    static constexpr uint32_t kInlineBytes = 32;

    // Text in a pool of its own.
    NWPStringData();
    // Text in the given holder's pool, which it shares; without a pool there is no buffer.
    explicit NWPStringData(const StackMemPool& pool);

    // Capacity for at least n bytes (terminator included), doubling; throws NWException
    // ("NWPStringData::resize()", "You must asign a valid memory pool!") without a usable pool.
    void resize(uint64_t n);
    // Empty text in a new 4-byte buffer; an own pool is released first.
    void clear();
    uint32_t capacity() const { return m_text ? 1u << m_exponent : 0; }

    char* m_text = nullptr;
    StackMemPool m_pool;
    bool m_ownsPool;
    uint32_t m_exponent = 0;
    int m_length = 0;
    char m_inline[kInlineBytes];
};

class NWPString : public NWPooled<NWPString, 100> {
public:
    NWPString();
    // A length of 0 (or NW_NPOS) takes the text up to its terminator; null gives an empty string.
    NWPString(const char* text, int length);
    explicit NWPString(const StackMemPool& pool);
    NWPString(const StackMemPool& pool, const char* text);
    NWPString(const NWPString& other);
    NWPString& operator=(const NWPString& other);
    ~NWPString();

    void ShareData(const NWPString& other) { *this = other; }

    const char* c_str() const { return m_data->m_text ? m_data->m_text : ""; }
    int GetLength() const { return m_data->m_length; }
    uint32_t GetCapacity() const { return m_data->capacity(); }
    char* GetBuffer(int offset) const { return m_data->m_text ? m_data->m_text + offset : nullptr; }
    char GetAt(int position) const { return m_data->m_text[position]; }

    // NW_NPOS as a length: up to the terminator.
    void Append(const char* bytes, int length);
    NWPString& operator+=(const char* text);
    void AppendString(const NWPString& other);
    void AppendChar(char c);
    void Assign(const char* text);
    void Assign(const char* text, int length);
    void Assign(const NWString& text);
    void Empty();
    void Reserve(int n);
    void MakeLower();

    // Room for n more bytes; the address just after the text.
    char* GetAppendBuffer(int n);
    // Adds n written bytes to the length, but only when they fit the capacity.
    void ReleaseAppendBuffer(int n);
    // Appends at most 1023 formatted characters.
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Positions count from the start of the text; NW_NPOS means not found.
    int FindChar(char c, int start = 0) const;
    // The last occurrence in the whole text, when it is not beyond the bound (NW_NPOS: the length).
    int ReverseFind(char c, int bound = NW_NPOS) const;
    int Find(const char* text) const;

    // New strings, each in a pool of its own.
    NWPString Mid(int position, int length = NW_NPOS) const;
    NWPString Left(int n) const;
    friend NWPString operator+(const NWPString& left, const NWPString& right);
    static NWPString Concat(const NWPString& left, const char* right);

    bool operator==(const char* text) const;

private:
    void Release();

    NWPStringData* m_data;
    std::atomic<int32_t>* m_shares;
};

}  // namespace NW
