/*
 * Runs one prepared statement, either to its end with ExecDML or row by row through the
 * SQLiteQuery from ExecQuery. Parameters are bound before the first step, and every use after
 * Finalize throws through Checked.
 */
#include "SQLiteStatement.h"

#include <sqlite3.h>

#include "CppSQLite3Exception.h"
#include "SQLiteQuery.h"

SQLiteStatement::~SQLiteStatement()
{
    if (m_statement != nullptr) sqlite3_finalize(m_statement);
}

sqlite3_stmt* SQLiteStatement::Checked()
{
    if (m_statement == nullptr)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Null Virtual Machine pointer");
    return m_statement;
}

void SQLiteStatement::Fail(int code, const char* what)
{
    // A given text replaces SQLite's own message; without one, the connection's latest message is
    // used.
    throw CppSQLite3Exception(code, what != nullptr ? what : sqlite3_errmsg(m_database));
}

void SQLiteStatement::Bind(int position, const char* text)
{
    int code = sqlite3_bind_text(Checked(), position, text, -1, SQLITE_TRANSIENT);
    if (code != SQLITE_OK) Fail(code, "Error binding string param");
}

void SQLiteStatement::Bind(int position, int32_t value)
{
    int code = sqlite3_bind_int(Checked(), position, value);
    if (code != SQLITE_OK) Fail(code, "Error binding int param");
}

void SQLiteStatement::Bind(int position, int64_t value)
{
    int code = sqlite3_bind_int64(Checked(), position, value);
    if (code != SQLITE_OK) Fail(code, "Error binding int param");
}

int SQLiteStatement::ExecDML()
{
    int code;
    // Rows the statement may return are stepped over and dropped.
    while ((code = sqlite3_step(Checked())) == SQLITE_ROW) {
    }
    if (code != SQLITE_DONE) {
        sqlite3_reset(m_statement);
        Fail(code);
    }
    int changes = sqlite3_changes(m_database);
    // Makes the statement ready to run again; its bound values remain.
    Reset();
    return changes;
}

SQLiteQuery SQLiteStatement::ExecQuery()
{
    int code = sqlite3_step(Checked());
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        sqlite3_reset(m_statement);
        Fail(code);
    }
    // SQLITE_DONE on the first step means an empty result, so the query starts at its end.
    return SQLiteQuery(m_database, m_statement, code == SQLITE_DONE, false);
}

void SQLiteStatement::Reset()
{
    int code = sqlite3_reset(Checked());
    if (code != SQLITE_OK) Fail(code);
}

void SQLiteStatement::Finalize()
{
    if (m_statement == nullptr) return;
    int code = sqlite3_finalize(m_statement);
    // Cleared before a possible throw, so the destructor does not finalize the statement a second
    // time.
    m_statement = nullptr;
    if (code != SQLITE_OK) Fail(code);
}
