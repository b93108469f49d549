#pragma once
// An owned text on the C heap with a shared, reference-counted buffer and copy-on-write. The count
// is not interlocked: the values sharing one buffer must be used by one thread at a time.

#include <cstdarg>
#include <cstdint>

namespace NW {

// As a length argument: up to the end of the text. As a position result: not found.
constexpr int NW_NPOS = -101;

class NWString {
public:
    NWString();
    // Starts at text + offset; NW_NPOS takes the text up to its terminator, 0 gives the empty string.
    NWString(const char* text, int offset = 0, int length = NW_NPOS);
    // A wide text (code points) as UTF-8; NW_NPOS converts up to the terminator. A text that
    // cannot be converted gives the empty string.
    explicit NWString(const wchar_t* text, int length = NW_NPOS);
    NWString(const NWString& other);
    ~NWString();

    NWString& operator=(const NWString& other);
    NWString& operator=(const char* text);

    // The operations that change the text return false when memory runs out and leave it unchanged.
    bool Assign(int length, const char* bytes);
    bool Append(int length, const char* bytes);
    NWString& operator+=(const char* text);
    friend NWString operator+(const NWString& left, const char* right);
    friend NWString operator+(const NWString& left, const NWString& right);

    // A position below the length cuts the text there.
    void Truncate(int position);
    bool Reserve(int n);

    // A private buffer for at least n characters, locked against sharing until ReleaseBuffer, which
    // takes the length from the terminator. Content is kept only when the buffer was private.
    char* GetBuffer(int n);
    void ReleaseBuffer();

    // Replaces the text; the new length, or -1 when memory runs out or the format cannot be
    // produced (the text is then unchanged).
    int FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    static NWString FormatNew(const char* format, ...) __attribute__((format(printf, 1, 2)));

    void Empty();

    const char* c_str() const { return m_text; }
    int GetLength() const { return header()->length; }
    int GetCapacity() const { return header()->capacity; }
    bool IsEmpty() const { return header()->length == 0; }
    bool SharesBufferWith(const NWString& other) const { return m_text == other.m_text; }

private:
    struct Header {
        int32_t refs;  // -1 the shared empty string, 0 locked for writing, else the sharing values
        int32_t length;
        int32_t capacity;
    };
    static_assert(sizeof(Header) == 12);

    Header* header() const { return reinterpret_cast<Header*>(m_text - sizeof(Header)); }
    bool IsShared() const { return header()->refs != 1; }
    static char* NewBuffer(int length);
    static char* EmptyText();
    void Release();
    // Sets the length to n on a private buffer that holds n characters; copies the text only when
    // keep is set.
    bool PrepareWrite(int n, bool keep);

    char* m_text;
};

}  // namespace NW
