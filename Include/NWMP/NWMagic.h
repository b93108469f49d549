#pragma once
// The four-character validity tag of long-lived foundation objects, cleared by the destructor so
// that a destroyed object no longer carries it.

#include <cstdint>

namespace NW {

// 'BUFF' as one 32-bit value, the first character in the most significant byte.
constexpr uint32_t nw_fourcc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

class NWMagic {
public:
    explicit NWMagic(uint32_t code) : m_magic(code) {}
    virtual ~NWMagic() { m_magic = 0; }
    uint32_t GetMagic() const { return m_magic; }

private:
    volatile uint32_t m_magic;
};

}  // namespace NW
