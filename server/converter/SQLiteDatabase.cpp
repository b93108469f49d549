/*
 * Wraps one SQLite connection and turns failing result codes into CppSQLite3Exception. Open must
 * succeed first: the other calls reach the handle through Checked, which throws while it is null.
 * Compiled statements borrow the connection, so they have to be finalized before it is closed.
 */
#include "SQLiteDatabase.h"

#include <sqlite3.h>

#include "CppSQLite3Exception.h"
#include "SQLiteQuery.h"
#include "SQLiteStatement.h"

SQLiteDatabase::~SQLiteDatabase()
{
    if (m_database != nullptr) sqlite3_close(m_database);
}

void SQLiteDatabase::Open(const char* path)
{
    int code = sqlite3_open(path, &m_database);
    if (code != SQLITE_OK) {
        // SQLite may hand out a handle even when opening fails. The error text belongs to it, so
        // the exception copies the text before the handle is closed.
        CppSQLite3Exception error(code, sqlite3_errmsg(m_database));
        sqlite3_close(m_database);
        m_database = nullptr;
        throw error;
    }
    sqlite3_busy_timeout(m_database, kBusyTimeoutMs);
}

void SQLiteDatabase::Close()
{
    if (m_database == nullptr) return;
    // SQLite refuses to close while statements are unfinalized; the handle is then kept, so Close
    // can be called again.
    if (sqlite3_close(m_database) != SQLITE_OK)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Unable to close database");
    m_database = nullptr;
}

sqlite3* SQLiteDatabase::Checked()
{
    if (m_database == nullptr) throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Database not open");
    return m_database;
}

int SQLiteDatabase::ExecDML(const char* sql)
{
    char* message = nullptr;
    int code = sqlite3_exec(Checked(), sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        // Copies the message, which SQLite allocated and which is freed next.
        CppSQLite3Exception error(code, message);
        sqlite3_free(message);
        throw error;
    }
    return sqlite3_changes(m_database);
}

std::unique_ptr<SQLiteStatement> SQLiteDatabase::CompileStatement(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(Checked(), sql, -1, &statement, nullptr);
    if (code != SQLITE_OK) throw CppSQLite3Exception(code, sqlite3_errmsg(m_database));
    return std::make_unique<SQLiteStatement>(m_database, statement);
}

int SQLiteDatabase::ExecScalar(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(Checked(), sql, -1, &statement, nullptr);
    if (code != SQLITE_OK) throw CppSQLite3Exception(code, sqlite3_errmsg(m_database));
    code = sqlite3_step(statement);
    // Owns the statement from here on, so the throws below also finalize it.
    SQLiteQuery query(m_database, statement, code != SQLITE_ROW, true);
    if (code != SQLITE_ROW && code != SQLITE_DONE) throw CppSQLite3Exception(code, sqlite3_errmsg(m_database));
    if (query.Eof() || sqlite3_column_count(statement) < 1)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Invalid scalar query");
    return query.GetIntField(0);
}

bool SQLiteDatabase::TableExists(const char* table)
{
    // %Q adds the single quotes and doubles those inside the name; tblTasks becomes 'tblTasks'.
    // The text needs sqlite3_free on both paths.
    char* sql = sqlite3_mprintf("select count(*) from sqlite_master where type='table' and name=%Q", table);
    try {
        int count = ExecScalar(sql);
        sqlite3_free(sql);
        return count > 0;
    } catch (...) {
        sqlite3_free(sql);
        throw;
    }
}

int64_t SQLiteDatabase::LastRowId() { return sqlite3_last_insert_rowid(Checked()); }
