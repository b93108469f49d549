/*
 * Reads the current row of a stepped statement. The creator has already made the first step, so
 * Eof is valid at once and NextRow moves on from there. Field access by name goes through
 * FieldIndex, which finds the column or throws.
 */
#include "SQLiteQuery.h"

#include <sqlite3.h>

#include <cstring>

#include "CppSQLite3Exception.h"

SQLiteQuery::SQLiteQuery(sqlite3* database, sqlite3_stmt* statement, bool atEnd, bool finalizing)
    : m_database(database), m_statement(statement), m_atEnd(atEnd), m_finalizing(finalizing)
{
}

SQLiteQuery::SQLiteQuery(SQLiteQuery&& other) noexcept
    : m_database(other.m_database),
      m_statement(other.m_statement),
      m_atEnd(other.m_atEnd),
      m_finalizing(other.m_finalizing)
{
    // Leaves the source without a statement, so that two finalizing queries never finalize the
    // same one.
    other.m_statement = nullptr;
}

SQLiteQuery::~SQLiteQuery()
{
    if (m_finalizing && m_statement != nullptr) sqlite3_finalize(m_statement);
}

void SQLiteQuery::NextRow()
{
    if (m_statement == nullptr)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Null Virtual Machine pointer");
    int code = sqlite3_step(m_statement);
    if (code == SQLITE_DONE) {
        m_atEnd = true;
    } else if (code != SQLITE_ROW) {
        // Resets the statement before throwing, so it does not stay active after the error.
        sqlite3_reset(m_statement);
        throw CppSQLite3Exception(code, sqlite3_errmsg(m_database));
    }
}

int SQLiteQuery::CheckedIndex(int column)
{
    if (m_statement == nullptr)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Null Virtual Machine pointer");
    if (column < 0 || column >= sqlite3_column_count(m_statement))
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Invalid field index requested");
    return column;
}

// Compares names with exact case and takes the first match when two columns share a name. A null
// statement is reported as an invalid field name too.
int SQLiteQuery::FieldIndex(const char* name)
{
    if (m_statement != nullptr && name != nullptr)
        for (int i = 0; i < sqlite3_column_count(m_statement); ++i)
            if (const char* column = sqlite3_column_name(m_statement, i); column != nullptr && std::strcmp(column, name) == 0)
                return i;
    throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Invalid field name requested");
}

int32_t SQLiteQuery::GetIntField(int column, int32_t nullValue)
{
    int i = CheckedIndex(column);
    // The type is checked first because SQLite itself reads NULL as 0, which would hide a
    // different default.
    return sqlite3_column_type(m_statement, i) == SQLITE_NULL ? nullValue : sqlite3_column_int(m_statement, i);
}

int32_t SQLiteQuery::GetIntField(const char* name, int32_t nullValue) { return GetIntField(FieldIndex(name), nullValue); }

int64_t SQLiteQuery::GetInt64Field(const char* name, int64_t nullValue)
{
    int i = FieldIndex(name);
    return sqlite3_column_type(m_statement, i) == SQLITE_NULL ? nullValue : sqlite3_column_int64(m_statement, i);
}

std::string SQLiteQuery::GetStringField(const char* name, const char* nullValue)
{
    int i = FieldIndex(name);
    // Rows written before failReason was added hold NULL there and read as the default text.
    if (sqlite3_column_type(m_statement, i) == SQLITE_NULL) return nullValue;
    // The returned string is a copy; SQLite's pointer lasts only until the statement is stepped or
    // finalized.
    return reinterpret_cast<const char*>(sqlite3_column_text(m_statement, i));
}

void SQLiteQuery::Finalize()
{
    if (m_finalizing && m_statement != nullptr) sqlite3_finalize(m_statement);
    // Cleared even when the statement belongs to someone else, so later reads through this query
    // throw.
    m_statement = nullptr;
}
