#pragma once
// Exceptions of the foundation: kept for programming and resource errors; ordinary outcomes are
// NW codes.

#include <cstdint>

#include "NWMP/NWString.h"

namespace NW {

class NWException {
public:
    NWException(const char* location, const char* message);
    virtual ~NWException();

    virtual const char* GetLocation() const;
    virtual const char* GetMessage() const;

protected:
    NWException(const char* location, const NWString& message);

private:
    NWString m_location;
    NWString m_message;
};

// A failed system call; the message is the system text of the (Windows) error code.
class CWin32Exception : public NWException {
public:
    CWin32Exception(const char* location, uint32_t errorCode);
    uint32_t GetErrorCode() const { return m_errorCode; }

private:
    uint32_t m_errorCode;
};

// A thread, semaphore, condition or handle call failed.
class NWThreadFatal {
public:
    explicit NWThreadFatal(uint32_t errorCode) : m_errorCode(errorCode) {}
    uint32_t GetErrorCode() const { return m_errorCode; }

private:
    uint32_t m_errorCode;
};

// A thread object was used wrongly (started twice, joined unstarted, from itself or detached).
class NWThreadInvalid {};

}  // namespace NW
