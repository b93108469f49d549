#pragma once
// The rows of a query, read one at a time; fields by the column names SQLite reports, each with
// a default for NULL.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SQLiteQuery {
public:
    // A finalizing query owns the statement (scalar queries); otherwise its statement does.
    SQLiteQuery(sqlite3* database, sqlite3_stmt* statement, bool atEnd, bool finalizing);
    SQLiteQuery(SQLiteQuery&& other) noexcept;
    ~SQLiteQuery();
    SQLiteQuery(const SQLiteQuery&) = delete;
    SQLiteQuery& operator=(const SQLiteQuery&) = delete;

    bool Eof() const { return m_atEnd; }
    void NextRow();
    int32_t GetIntField(const char* name, int32_t nullValue = 0);
    int64_t GetInt64Field(const char* name, int64_t nullValue = 0);
    std::string GetStringField(const char* name, const char* nullValue = "");
    int32_t GetIntField(int column, int32_t nullValue = 0);
    void Finalize();

private:
    int FieldIndex(const char* name);
    int CheckedIndex(int column);

    sqlite3* m_database;
    sqlite3_stmt* m_statement;
    bool m_atEnd;
    bool m_finalizing;
};
