/*
 * Checks the texts that exceptions carry and the translation of errno values into Windows codes. A
 * CWin32Exception takes its message from its code; codes the table lacks get a generated text
 * instead.
 */
#include "NWMP/NWException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "NWMP/NWWin32Error.h"

using namespace NW;

TEST(NWException, CarriesLocationAndMessage)
{
    NWException e("NW::CPlex::Create", "Invalid arguments");
    NWException copy(e);
    EXPECT_STREQ(copy.GetLocation(), "NW::CPlex::Create");
    EXPECT_STREQ(copy.GetMessage(), "Invalid arguments");
    // Compares the pointers, not the characters: a copy must return the same address.
    EXPECT_EQ(copy.GetMessage(), e.GetMessage());  // copies share the text
}

TEST(NWException, NullTextsAreEmpty)
{
    NWException e(nullptr, nullptr);
    EXPECT_STREQ(e.GetLocation(), "");
    EXPECT_STREQ(e.GetMessage(), "");
}

TEST(CWin32Exception, MessageIsTheSystemTextOfTheCode)
{
    CWin32Exception e("NWSysEvent::Set()", ERROR_ACCESS_DENIED);
    EXPECT_STREQ(e.GetLocation(), "NWSysEvent::Set()");
    EXPECT_STREQ(e.GetMessage(), "Access is denied.");
    EXPECT_EQ(e.GetErrorCode(), ERROR_ACCESS_DENIED);
}

TEST(NWWin32Error, ErrnoValuesMapToWindowsCodes)
{
    // ENOMEM and EAGAIN share one code, so the errno cannot be recovered from the result.
    struct Case {
        int err;
        uint32_t code;
    } cases[] = {
        {0, ERROR_SUCCESS},          {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
        {EPERM, ERROR_ACCESS_DENIED}, {EINVAL, ERROR_INVALID_PARAMETER}, {ESRCH, ERROR_INVALID_HANDLE},
        {EDEADLK, ERROR_POSSIBLE_DEADLOCK}, {EOVERFLOW, ERROR_TOO_MANY_POSTS}, {ETIMEDOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) EXPECT_EQ(nw_win32_error_from_errno(c.err), c.code) << c.err;
}

TEST(NWWin32Error, CodesWithoutATableTextStillGetOne)
{
    // ENOSPC has no table entry, so its number is kept under the flag bit and the text can still
    // be found. A plain unknown code is printed as eight hex digits: 12345 gives 0x00003039.
    uint32_t code = nw_win32_error_from_errno(ENOSPC);
    EXPECT_EQ(code, NW_ERRNO_CODE_FLAG | ENOSPC);
    EXPECT_EQ(std::string(nw_format_system_message(code).c_str()), "No space left on device.");
    EXPECT_EQ(std::string(nw_format_system_message(12345).c_str()), "Unknown error 0x00003039.");
}
