/*
 * Implements texts whose copies share one NWPStringData and one atomic counter; the last holder to
 * let go frees both. Edits that may lengthen the text ask resize for room first, then write the
 * bytes, the length and the terminator. A text with its own pool starts in the inline buffer and
 * moves out when it outgrows it, whereas one on a borrowed pool has its buffers there from the
 * start. Growth and Empty may change the address, so pointers from c_str or GetBuffer should not
 * be kept across edits.
 */
#include "NWMP/NWPString.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "NWMP/NWException.h"
#include "NWMP/Win32Allocator.h"

namespace NW {
namespace {

constexpr uint32_t kFirstExponent = 2;
// With the terminator counted, the longest text is 2^31 - 1 bytes, the largest length a 32-bit int
// can hold.
constexpr uint64_t kMaxCapacity = uint64_t(1) << 31;
constexpr int kFormatBuffer = 1024;

NWFixedAlloc* SharePool()
{
    static NWFixedAlloc* const pool = NWFixedAlloc::GetPool(sizeof(std::atomic<int32_t>), 2000);
    return pool;
}

std::atomic<int32_t>* NewShareCount()
{
    // Placement new on a pool slot, which is why Release calls the destructor by hand and gives
    // the slot back.
    return new (NWFixedAlloc::Alloc(SharePool())) std::atomic<int32_t>(1);
}

int LengthOf(const char* text, int length)
{
    if (!text) return 0;
    return length == NW_NPOS || length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

}  // namespace

NWPStringData::NWPStringData() : m_pool(0, false), m_ownsPool(true) { clear(); }

NWPStringData::NWPStringData(const StackMemPool& pool) : m_pool(pool), m_ownsPool(false)
{
    // Without a pool m_text stays null: the string reads as empty and its capacity is 0.
    if (m_pool.GetPool()) clear();
}

void NWPStringData::resize(uint64_t n)
{
    if (n > kMaxCapacity) Win32Allocator::Exhausted();
    // Starts from the current exponent, so the capacity never shrinks here: at 4 bytes, a need of
    // 6 gives 8 and a need of 33 gives 64.
    uint32_t exponent = m_exponent;
    while ((1u << exponent) < n) ++exponent;
    if (exponent == m_exponent && m_text) return;
    uint32_t size = 1u << exponent;
    void* block;
    if (m_ownsPool && size <= kInlineBytes) {
        block = m_inline;
    } else if (m_ownsPool && m_text != m_inline) {
        // capacity() still reports the old size here, because m_exponent is updated last.
        block = m_pool.Realloc(m_text, capacity(), size);
    } else {
        // The first text outside: an own pool is made now. The inline bytes stay as they are, so a
        // text appended from them is still readable.
        if (m_ownsPool) m_pool = StackMemPool();
        block = m_pool.Calloc(size);
    }
    // The text fields have not been changed yet, so a throw leaves the old text in place.
    if (!block) throw NWException("NWPStringData::resize()", "You must asign a valid memory pool!");
    auto* text = static_cast<char*>(block);
    if (m_text && text != m_text) std::memcpy(text, m_text, m_length);
    text[m_length] = 0;
    m_text = text;
    m_exponent = exponent;
}

void NWPStringData::clear()
{
    char* text = m_inline;
    if (m_ownsPool) {
        m_pool.Release();
        std::memset(m_inline, 0, 1u << kFirstExponent);
    } else {
        text = static_cast<char*>(m_pool.Calloc(1u << kFirstExponent));
        if (!text) throw NWException("NWPStringData::clear()", "You must asign a valid memory pool!");
    }
    m_text = text;
    m_exponent = kFirstExponent;
    m_length = 0;
}

NWPString::NWPString() : m_data(new NWPStringData), m_shares(NewShareCount()) {}

NWPString::NWPString(const char* text, int length) : NWPString() { Assign(text, length == 0 ? NW_NPOS : length); }

NWPString::NWPString(const StackMemPool& pool) : m_data(new NWPStringData(pool)), m_shares(NewShareCount()) {}

NWPString::NWPString(const StackMemPool& pool, const char* text) : NWPString(pool) { Assign(text); }

NWPString::NWPString(const NWPString& other) : m_data(other.m_data), m_shares(other.m_shares)
{
    m_shares->fetch_add(1, std::memory_order_relaxed);
}

NWPString& NWPString::operator=(const NWPString& other)
{
    if (m_data == other.m_data) return *this;
    other.m_shares->fetch_add(1, std::memory_order_relaxed);
    Release();
    m_data = other.m_data;
    m_shares = other.m_shares;
    return *this;
}

NWPString::~NWPString() { Release(); }

void NWPString::Release()
{
    int32_t count = m_shares->load(std::memory_order_relaxed);
    // A failed exchange reloads count, so the loop retries with the current value; the thread that
    // takes it from 1 to 0 goes on to delete.
    do {
        if (count == 0) return;
    } while (!m_shares->compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count != 1) return;
    delete m_data;
    m_shares->~atomic();
    NWFixedAlloc::Free(SharePool(), m_shares);
}

void NWPString::Append(const char* bytes, int length)
{
    // Measured before anything is written, so a text can be appended to itself: "abc" becomes
    // "abcabc".
    length = LengthOf(bytes, length);
    if (length <= 0) return;
    NWPStringData& d = *m_data;
    // The bytes may lie in this text; growth leaves the old block in the pool, so they stay valid.
    d.resize(uint64_t(d.m_length) + length + 1);
    std::memmove(d.m_text + d.m_length, bytes, length);
    d.m_length += length;
    d.m_text[d.m_length] = 0;
}

NWPString& NWPString::operator+=(const char* text)
{
    Append(text, NW_NPOS);
    return *this;
}

void NWPString::AppendString(const NWPString& other) { Append(other.c_str(), other.GetLength()); }

void NWPString::AppendChar(char c) { Append(&c, 1); }

void NWPString::Assign(const char* text) { Assign(text, NW_NPOS); }

void NWPString::Assign(const char* text, int length)
{
    length = LengthOf(text, length);
    if (length > 0 && text == m_data->m_text && length <= m_data->m_length) {
        // A prefix of this very text: only the length changes.
        m_data->m_length = length;
        m_data->m_text[length] = 0;
        return;
    }
    // The buffer is kept for reuse. The source may lie further inside it: assigning from offset 2
    // of "abcdef" moves "cdef" to the front, an overlap that relies on the memmove in Append.
    if (m_data->m_text) {
        m_data->m_length = 0;
        m_data->m_text[0] = 0;
    }
    Append(text, length);
}

void NWPString::Assign(const NWString& text) { Assign(text.c_str(), text.GetLength()); }

// Unlike assigning an empty text, this gives up the grown buffer and goes back to 4 bytes.
void NWPString::Empty() { m_data->clear(); }

void NWPString::Reserve(int n)
{
    if (n > 0) m_data->resize(uint64_t(n) + 1);
}

void NWPString::MakeLower()
{
    // The cast is needed because tolower is undefined for negative char values other than EOF.
    for (int i = 0; i < m_data->m_length; ++i)
        m_data->m_text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_data->m_text[i])));
}

char* NWPString::GetAppendBuffer(int n)
{
    if (n < 0) n = 0;
    m_data->resize(uint64_t(m_data->m_length) + n + 1);
    return m_data->m_text + m_data->m_length;
}

void NWPString::ReleaseAppendBuffer(int n)
{
    NWPStringData& d = *m_data;
    // With capacity 16 and length 10, up to 5 bytes are accepted, as the terminator needs the last
    // one; otherwise the length is left alone.
    if (n < 0 || !d.m_text || static_cast<uint64_t>(d.m_length) + n + 1 > d.capacity()) return;
    d.m_length += n;
    d.m_text[d.m_length] = 0;
}

void NWPString::AppendFormat(const char* format, ...)
{
    char text[kFormatBuffer];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cuts the output: a result of 1500 appends
    // 1023 characters.
    if (n > 0) Append(text, n < kFormatBuffer ? n : kFormatBuffer - 1);
}

int NWPString::FindChar(char c, int start) const
{
    if (start < 0) start = 0;
    if (start >= GetLength()) return NW_NPOS;
    const void* at = std::memchr(m_data->m_text + start, c, GetLength() - start);
    return at ? static_cast<int>(static_cast<const char*>(at) - m_data->m_text) : NW_NPOS;
}

int NWPString::ReverseFind(char c, int bound) const
{
    if (bound == NW_NPOS) bound = GetLength();
    // The first hit from the end decides: in "a.b.c" a dot with bound 2 is found at 3 and gives
    // NW_NPOS, although another stands at 1.
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_data->m_text[i] == c) return i <= bound ? i : NW_NPOS;
    return NW_NPOS;
}

int NWPString::Find(const char* text) const
{
    if (!text || !m_data->m_text) return NW_NPOS;
    // UTF-8 never matches inside a character, so a byte search is a character-aware search.
    const char* at = std::strstr(m_data->m_text, text);
    return at ? static_cast<int>(at - m_data->m_text) : NW_NPOS;
}

NWPString NWPString::Mid(int position, int length) const
{
    NWPString result;
    int total = GetLength();
    if (position < 0) position = 0;
    if (position >= total || (length < 0 && length != NW_NPOS)) return result;
    int available = total - position;
    // Cuts the length to what is there: "hello" from position 3 with length 10 gives "lo".
    result.Append(m_data->m_text + position, length == NW_NPOS || length > available ? available : length);
    return result;
}

// A negative n becomes 0, so Mid cannot take it for NW_NPOS and return the whole text.
NWPString NWPString::Left(int n) const { return Mid(0, n < 0 ? 0 : n); }

NWPString operator+(const NWPString& left, const NWPString& right)
{
    NWPString result(left.c_str(), left.GetLength());
    result.AppendString(right);
    return result;
}

NWPString NWPString::Concat(const NWPString& left, const char* right)
{
    NWPString result(left.c_str(), left.GetLength());
    result += right;
    return result;
}

bool NWPString::operator==(const char* text) const
{
    if (!text) text = "";
    size_t length = std::strlen(text);
    // Lengths are compared first, so memcmp stays inside both texts.
    return length == static_cast<size_t>(GetLength()) && std::memcmp(c_str(), text, length) == 0;
}

}  // namespace NW
