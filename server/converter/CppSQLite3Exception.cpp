/*
 * Formats SQLite result codes into readable exception texts, for example code 5 with "database is
 * locked" becomes "SQLITE_BUSY[5]: database is locked".
 */
#include "CppSQLite3Exception.h"

#include <cstdio>

CppSQLite3Exception::CppSQLite3Exception(int code, const char* message) : m_code(code)
{
    char text[1024];
    // Texts over 1023 characters are cut, and a null message counts as empty.
    std::snprintf(text, sizeof text, "%s[%d]: %s", CodeName(code), code, message != nullptr ? message : "");
    m_message = text;
}

const char* CppSQLite3Exception::CodeName(int code)
{
    // Indexed directly by code, 0 to 26, so entries must stay in numeric order without gaps.
    static const char* const kNames[] = {
        "SQLITE_OK",     "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
        "SQLITE_BUSY",   "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
        "SQLITE_IOERR",  "SQLITE_CORRUPT",  "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
        "SQLITE_PROTOCOL", "SQLITE_EMPTY",  "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE", "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
        "SQLITE_RANGE",  "SQLITE_NOTADB",
    };
    if (code >= 0 && code < static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[code];
    if (code == 100) return "SQLITE_ROW";
    if (code == 101) return "SQLITE_DONE";
    if (code == kLayerError) return "CPPSQLITE_ERROR";
    return "UNKNOWN_ERROR";
}
