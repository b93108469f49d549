/*
 * Stores the location and message for a catcher to read; the Windows-error variant turns its code
 * into system text before the base is built and keeps the number too.
 */
#include "NWMP/NWException.h"

#include "NWMP/NWWin32Error.h"

namespace NW {

NWException::NWException(const char* location, const char* message)
    : m_location(location), m_message(message)
{
}

NWException::NWException(const char* location, const NWString& message)
    : m_location(location), m_message(message)
{
}

NWException::~NWException() = default;

const char* NWException::GetLocation() const { return m_location.c_str(); }

const char* NWException::GetMessage() const { return m_message.c_str(); }

// Uses the protected base constructor, which accepts an NWString.
CWin32Exception::CWin32Exception(const char* location, uint32_t errorCode)
    : NWException(location, nw_format_system_message(errorCode)), m_errorCode(errorCode)
{
}

}  // namespace NW
