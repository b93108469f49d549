#pragma once
// A compiled statement: parameters bound by 1-based position, run without rows or as a query.
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

class SQLiteQuery;

class SQLiteStatement {
public:
    SQLiteStatement(sqlite3* database, sqlite3_stmt* statement) : m_database(database), m_statement(statement) {}
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // SQLite copies the text.
    void Bind(int position, const char* text);
    void Bind(int position, int32_t value);
    void Bind(int position, int64_t value);
    // Steps until done and resets; the number of changed rows.
    int ExecDML();
    // The first step; the query reads the rows and does not own the statement.
    SQLiteQuery ExecQuery();
    void Reset();
    void Finalize();

private:
    sqlite3_stmt* Checked();
    void Fail(int code, const char* what = nullptr);

    sqlite3* m_database;
    sqlite3_stmt* m_statement;
};
