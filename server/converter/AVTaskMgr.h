#pragma once
// The converter's task table in its SQLite file: five fixed statements with bound parameters,
// all under one lock, the database opened (and its table created) once, on first use.
#include <memory>
#include <mutex>
#include <string>

#include "AVTask.h"
#include "CppSQLite3Exception.h"

class SQLiteDatabase;

class AVTaskMgr {
public:
    static constexpr const char* kCreateTable =
        "CREATE TABLE tblTasks(id INTEGER PRIMARY KEY AUTOINCREMENT, ownerID INT64 NOT NULL, baseDir CHAR(2048),"
        "relaDir CHAR(2048),baseName CHAR(260) NOT NULL,fileSize INT64 NOT NULL,fileType INTEGER,fileStatus INTEGER, "
        "mediaType INTEGER, lastModifyTime INT64 NOT NULL,tmStart INT64, tmEnd INT64)";
    // Added to every table, also to the files made before it.
    static constexpr const char* kAddFailReason = "ALTER TABLE tblTasks ADD COLUMN failReason TEXT";
    static constexpr int kDatabaseError = 25;
    static constexpr int kNotASource = 34;

    // The process's task table.
    static AVTaskMgr& Get();
    AVTaskMgr();
    ~AVTaskMgr();
    AVTaskMgr(const AVTaskMgr&) = delete;
    AVTaskMgr& operator=(const AVTaskMgr&) = delete;

    // Before any other operation.
    void SetPath(const std::string& path);
    // Inserts the row and gives the task its new id. 0, or 25 after a database error.
    int AddTask(AVTask& task);
    int UpdateTask(const AVTask& task);
    // Deletes the temporary rows of a source row and their files (output rows stay); 34 for a
    // task that is not a source row.
    int RemoveTask(const AVTask& task);
    // The first waiting source row, with found set; 34 when the task given is not a source row.
    int GetUnfinishedTask(AVTask& task, bool& found);
    // Exact, case-sensitive comparison of the three texts, the row read into row when one is
    // given; false also after a database error.
    bool IsExist(const std::string& baseDir, const std::string& relaDir, const std::string& baseName,
                 AVTask* row = nullptr);

private:
    // Opens the file (making its folders) and creates the table when missing; tried once.
    void _Initialize();
    int Fail(const char* operation, const CppSQLite3Exception& error);

    std::mutex m_lock;
    std::string m_path;
    std::unique_ptr<SQLiteDatabase> m_database;
    bool m_initialized = false;
};
