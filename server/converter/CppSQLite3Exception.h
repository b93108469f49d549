#pragma once
// The error of the SQLite layer: SQLite's result code (or 1000 for the layer's own errors) and
// the text "<code name>[<code>]: <message>".
#include <exception>
#include <string>

class CppSQLite3Exception : public std::exception {
public:
    static constexpr int kLayerError = 1000;

    CppSQLite3Exception(int code, const char* message);
    int ErrorCode() const { return m_code; }
    const char* ErrorMessage() const { return m_message.c_str(); }
    const char* what() const noexcept override { return m_message.c_str(); }

    // "SQLITE_OK" to "SQLITE_DONE", "CPPSQLITE_ERROR" for 1000, else "UNKNOWN_ERROR".
    static const char* CodeName(int code);

private:
    int m_code;
    std::string m_message;
};
