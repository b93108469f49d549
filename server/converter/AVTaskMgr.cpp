/*
 * Stores converter tasks as rows of tblTasks, turning AVTask objects into bound parameters and
 * result rows back into AVTask objects. An operation takes the lock, lets _Initialize open the
 * database if that has not been tried yet, then compiles, runs and finalizes its own statements.
 * Database exceptions stop here: Fail logs them, and callers see a return code, or false from
 * IsExist. The path has to be set before the first operation, because a later change does not
 * reopen the file.
 */
#include "AVTaskMgr.h"

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"

#include "CppSQLite3Exception.h"
#include "SQLiteDatabase.h"
#include "SQLiteQuery.h"
#include "SQLiteStatement.h"

namespace {

// Parameters 1 to 12 in column order, from ownerID to failReason.
void BindColumns(SQLiteStatement& statement, const AVTask& task)
{
    // The order must match the column lists of both AddTask and UpdateTask. The INSERT has exactly
    // these 12 placeholders; the UPDATE adds a 13th for the id, which its caller binds.
    statement.Bind(1, task.ownerID);
    statement.Bind(2, task.baseDir.c_str());
    statement.Bind(3, task.relaDir.c_str());
    statement.Bind(4, task.baseName.c_str());
    statement.Bind(5, task.fileSize);
    statement.Bind(6, task.fileType);
    statement.Bind(7, task.fileStatus);
    statement.Bind(8, task.mediaType);
    statement.Bind(9, task.lastModifyTime);
    statement.Bind(10, task.tmStart);
    statement.Bind(11, task.tmEnd);
    statement.Bind(12, task.failReason.c_str());
}

// Looks columns up by name, so the order that SELECT * returns does not matter. A failReason
// column added later comes last in the table and is still found.
void ReadColumns(SQLiteQuery& row, AVTask& task)
{
    task.id = row.GetInt64Field("id");
    task.ownerID = row.GetInt64Field("ownerID");
    task.baseDir = row.GetStringField("baseDir");
    task.relaDir = row.GetStringField("relaDir");
    task.baseName = row.GetStringField("baseName");
    task.fileSize = row.GetInt64Field("fileSize");
    task.fileType = row.GetIntField("fileType");
    task.fileStatus = row.GetIntField("fileStatus");
    task.mediaType = row.GetIntField("mediaType");
    task.lastModifyTime = row.GetInt64Field("lastModifyTime");
    task.tmStart = row.GetInt64Field("tmStart");
    task.tmEnd = row.GetInt64Field("tmEnd");
    task.failReason = row.GetStringField("failReason");
}

// Gives the AVTask constants the exact type of the 32-bit Bind overload.
int32_t Int32(int value) { return static_cast<int32_t>(value); }

// Tests for the column by compiling a query that names it: SQLite rejects an unknown column at
// compile time, so no row is read. Any other compile error also counts as a missing column.
bool HasFailReason(SQLiteDatabase& database)
{
    try {
        database.CompileStatement("SELECT failReason FROM tblTasks limit 0")->Finalize();
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

} // namespace

AVTaskMgr& AVTaskMgr::Get()
{
    static AVTaskMgr manager;
    return manager;
}

AVTaskMgr::AVTaskMgr() = default;

// Defined here, where SQLiteDatabase is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
AVTaskMgr::~AVTaskMgr() = default;

void AVTaskMgr::SetPath(const std::string& path)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_path = path;
}

// Returns 25 whatever SQLite's own code was; that code appears only in the log line.
int AVTaskMgr::Fail(const char* operation, const CppSQLite3Exception& error)
{
    NW::nw_log_fatal(__FILE__, __LINE__, operation, "SQLiteDB Error[error code : %d, error msg : %s]!",
                     error.ErrorCode(), error.ErrorMessage());
    return kDatabaseError;
}

void AVTaskMgr::_Initialize()
{
    if (m_initialized) return;
    // Set before the attempt, so a failed open is not repeated by each later operation.
    m_initialized = true;
    m_database = std::make_unique<SQLiteDatabase>();
    try {
        size_t slash = m_path.find_last_of("/\\");
        // A slash at position 0, as in "/x.db", leaves no folder to make.
        if (slash != std::string::npos && slash > 0) NW::nw_make_dirs(m_path.substr(0, slash).c_str());
        m_database->Open(m_path.c_str());
        if (!m_database->TableExists("tblTasks")) m_database->ExecDML(kCreateTable);
        // Runs after the table check, since ALTER TABLE needs the table. A table just created
        // takes this path too, because kCreateTable has no failReason.
        if (!HasFailReason(*m_database)) m_database->ExecDML(kAddFailReason);
    } catch (const CppSQLite3Exception& error) {
        // Logged once: the later operations fail on the closed database.
        Fail("AVTaskMgr::_Initialize", error);
        m_database->Close();
    }
}

int AVTaskMgr::AddTask(AVTask& task)
{
    std::lock_guard<std::mutex> hold(m_lock);
    _Initialize();
    try {
        auto statement = m_database->CompileStatement(
            "INSERT INTO tblTasks(id, ownerID, baseDir, relaDir, baseName, fileSize, fileType, fileStatus, mediaType, "
            "lastModifyTime, tmStart, tmEnd, failReason) VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        BindColumns(*statement, task);
        statement->ExecDML();
        statement->Finalize();
        // Read under the same lock as the insert, so no other AddTask on this object can change
        // the connection's last row id in between. After an error the task keeps its old id.
        task.id = m_database->LastRowId();
        return 0;
    } catch (const CppSQLite3Exception& error) {
        return Fail("AVTaskMgr::AddTask", error);
    }
}

int AVTaskMgr::UpdateTask(const AVTask& task)
{
    std::lock_guard<std::mutex> hold(m_lock);
    _Initialize();
    try {
        auto statement = m_database->CompileStatement(
            "UPDATE tblTasks SET ownerID=?, baseDir=?, relaDir=?, baseName=?, fileSize=?, fileType=?, fileStatus=?, "
            "mediaType=?, lastModifyTime=?, tmStart=?, tmEnd=?, failReason=? WHERE id=?");
        BindColumns(*statement, task);
        // The id follows the 12 shared columns. An id without a row still gives 0, as the count of
        // changed rows is not examined.
        statement->Bind(13, task.id);
        statement->ExecDML();
        statement->Finalize();
        return 0;
    } catch (const CppSQLite3Exception& error) {
        return Fail("AVTaskMgr::UpdateTask", error);
    }
}

int AVTaskMgr::RemoveTask(const AVTask& task)
{
    if (task.ownerID != 0) return kNotASource;
    std::lock_guard<std::mutex> hold(m_lock);
    _Initialize();
    try {
        auto select = m_database->CompileStatement("SELECT * FROM tblTasks WHERE ownerID=? AND fileType=?");
        select->Bind(1, task.id);
        select->Bind(2, Int32(AVTask::kTemporary));
        // Files go before their rows: if a database error interrupts the work, the rows still name
        // the files for another call. The baseName alone serves as the path here, without baseDir
        // or relaDir.
        for (SQLiteQuery row = select->ExecQuery(); !row.Eof(); row.NextRow()) {
            std::string file = row.GetStringField("baseName");
            if (!file.empty() && NW::nw_file_exists(file.c_str())) NW::nw_file_delete(file.c_str());
        }
        select->Finalize();
        auto remove = m_database->CompileStatement("DELETE FROM tblTasks WHERE ownerID=? AND fileType=?");
        remove->Bind(1, task.id);
        remove->Bind(2, Int32(AVTask::kTemporary));
        remove->ExecDML();
        remove->Finalize();
        return 0;
    } catch (const CppSQLite3Exception& error) {
        return Fail("AVTaskMgr::RemoveTask", error);
    }
}

int AVTaskMgr::GetUnfinishedTask(AVTask& task, bool& found)
{
    // Cleared first, so that every early or failed return reports nothing found.
    found = false;
    if (task.ownerID != 0) return kNotASource;
    std::lock_guard<std::mutex> hold(m_lock);
    _Initialize();
    try {
        auto select = m_database->CompileStatement("SELECT * FROM tblTasks WHERE fileStatus=? AND fileType=? limit 1");
        select->Bind(1, Int32(AVTask::kWaiting));
        select->Bind(2, Int32(AVTask::kSource));
        SQLiteQuery row = select->ExecQuery();
        if (!row.Eof()) {
            ReadColumns(row, task);
            found = true;
        }
        // The row object outlives this call but does not own the statement, so its destructor
        // leaves the finalized statement alone.
        select->Finalize();
        return 0;
    } catch (const CppSQLite3Exception& error) {
        return Fail("AVTaskMgr::GetUnfinishedTask", error);
    }
}

bool AVTaskMgr::IsExist(const std::string& baseDir, const std::string& relaDir, const std::string& baseName,
                        AVTask* row)
{
    std::lock_guard<std::mutex> hold(m_lock);
    _Initialize();
    try {
        auto select =
            m_database->CompileStatement("SELECT * FROM tblTasks WHERE baseDir=? AND relaDir=? AND baseName=? limit 1");
        select->Bind(1, baseDir.c_str());
        select->Bind(2, relaDir.c_str());
        select->Bind(3, baseName.c_str());
        SQLiteQuery found = select->ExecQuery();
        bool exists = !found.Eof();
        // Must come before Finalize, because the fields are read from the live statement.
        if (exists && row != nullptr) ReadColumns(found, *row);
        select->Finalize();
        return exists;
    } catch (const CppSQLite3Exception& error) {
        Fail("AVTaskMgr::IsExist", error);
        return false;
    }
}
