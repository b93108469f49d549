/*
 * Copies playback tokens and writes their wire records: 16 token bytes, two 32-bit numbers, a
 * length byte and the application, so "live" takes 25 + 4 = 29 bytes.
 */
#include "TokenRecord.h"

#include <cstring>

#include "NWMP/NWOutputStream.h"

void TokenRecord::CopyFrom(const TokenRecord& other)
{
    // The list links of the node base are left alone, so a copy never joins the original's list.
    m_creationTime = other.m_creationTime;
    m_duration = other.m_duration;
    m_limit = other.m_limit;
    std::memcpy(m_token, other.m_token, sizeof m_token);
    SetApplication(other.m_application);
}

void TokenRecord::SetApplication(const char* application)
{
    // Longer names are cut at 259 bytes, which leaves the last byte for the terminator.
    size_t length = strnlen(application, kMaxApplication);
    std::memcpy(m_application, application, length);
    m_application[length] = '\0';
}

uint32_t TokenRecord::Write(NW::NWOutputStream& out) const
{
    // Longer names are refused when the token is requested: the length byte always matches.
    size_t length = strnlen(m_application, kMaxWireApplication);
    uint32_t written = out.Write(m_token, kTokenLength);
    written += out.WriteUInt32(m_duration);
    written += out.WriteUInt32(static_cast<uint32_t>(m_limit));
    written += out.WriteByte(static_cast<uint8_t>(length));
    written += out.Write(m_application, static_cast<uint32_t>(length));
    return written;
}
