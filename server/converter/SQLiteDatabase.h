#pragma once
// A SQLite database file: open with a busy time-out, statements, scalar queries, close. Every
// failure throws CppSQLite3Exception.
#include <cstdint>
#include <memory>

struct sqlite3;

class SQLiteStatement;

class SQLiteDatabase {
public:
    static constexpr int kBusyTimeoutMs = 60000;

    SQLiteDatabase() = default;
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    void Open(const char* path);
    void Close();
    // Runs a statement text without parameters; the number of changed rows.
    int ExecDML(const char* sql);
    bool TableExists(const char* table);
    std::unique_ptr<SQLiteStatement> CompileStatement(const char* sql);
    int64_t LastRowId();

private:
    sqlite3* Checked();
    // The first column of the first row as an integer.
    int ExecScalar(const char* sql);

    sqlite3* m_database = nullptr;
};
