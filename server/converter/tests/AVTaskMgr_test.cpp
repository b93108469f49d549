// The task table on real SQLite files in the test's folder, read back through the manager and
// through the sqlite3 command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AVTaskMgr.h"
#include "LogCapture.h"
#include "PeerTools.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using RTMPTest::RunCapture;

namespace {

// The id and the ownerID keep their defaults: AddTask assigns the first, and an owner of 0 is what
// marks a source row.
AVTask Source(const std::string& name, int32_t status = AVTask::kWaiting)
{
    AVTask task;
    task.baseDir = "/media/Video";
    task.relaDir = "/a/b/";
    task.baseName = name;
    task.fileSize = 1234;
    task.fileType = AVTask::kSource;
    task.fileStatus = status;
    task.mediaType = 3;
    task.lastModifyTime = 1700000000;
    return task;
}

class AVTaskMgrTest : public ::testing::Test {
protected:
    // Setting the path opens nothing yet; the first operation does, as the next test shows.
    void SetUp() override { m_manager.SetPath(m_path); }
    std::string Sql(const std::string& statement)
    {
        // The statement stands in double quotes for the shell, so it can use SQL's single quotes
        // but must not contain double quotes, dollar signs or backquotes.
        return RunCapture("sqlite3 '" + m_path + "' \"" + statement + "\"");
    }

    NW::test::TempFolder m_dir;
    std::string m_path = m_dir.File("Apps/avconv/db/avconv.db");
    AVTaskMgr m_manager;
};

TEST_F(AVTaskMgrTest, FreshStartCreatesFoldersFileAndTable)
{
    ASSERT_FALSE(fs::exists(m_dir.File("Apps")));
    // A mere lookup is enough to create the folders, the file and the table, and it still answers
    // that the row is absent.
    EXPECT_FALSE(m_manager.IsExist("/media/Video", "/a/b/", "x.mp4"));
    EXPECT_TRUE(fs::exists(m_path));
    std::string created = AVTaskMgr::kCreateTable;
    // The create statement does not have failReason; the column is added afterwards. SQLite keeps
    // the statement's text and puts the new column before the closing bracket, so the expected
    // text drops that bracket and appends the rest.
    EXPECT_EQ(Sql(".schema tblTasks"), created.substr(0, created.size() - 1) + ", failReason TEXT);\n");
}

TEST_F(AVTaskMgrTest, AFileOfTheTableWithoutReasonsGetsTheColumnAndKeepsItsRows)
{
    // The command line tool creates a database file but not its folders.
    fs::create_directories(m_dir.File("Apps/avconv/db"));
    Sql(std::string(AVTaskMgr::kCreateTable) +
        "; INSERT INTO tblTasks VALUES(NULL, 0, '/m', '/', 'old.mp4', 5, 1, 3, 0, 7, 0, 0)");
    AVTask row;
    // IsExist also fills the given row, including the id by which UpdateTask finds it again.
    ASSERT_TRUE(m_manager.IsExist("/m", "/", "old.mp4", &row));
    EXPECT_EQ(row.fileStatus, AVTask::kFailed);
    EXPECT_EQ(row.failReason, "");
    row.failReason = "avmpeg: broken";
    EXPECT_EQ(m_manager.UpdateTask(row), 0);
    EXPECT_EQ(Sql("select baseName, fileStatus, failReason from tblTasks"), "old.mp4|3|avmpeg: broken\n");
}

TEST_F(AVTaskMgrTest, RowsRoundTripAndSurviveASecondStart)
{
    AVTask first = Source("x.mp4");
    ASSERT_EQ(m_manager.AddTask(first), 0);
    AVTask second = Source("y.mp4");
    ASSERT_EQ(m_manager.AddTask(second), 0);
    // AddTask writes the new id back into the task, which makes the update below possible.
    EXPECT_EQ(second.id, first.id + 1);

    first.fileStatus = AVTask::kFinished;
    // These times need 64 bits, so a column or a bind call of 32 bits would change them.
    first.tmStart = 139000000000000000;
    first.tmEnd = 139000000010000000;
    ASSERT_EQ(m_manager.UpdateTask(first), 0);
    EXPECT_EQ(Sql("select id, ownerID, relaDir, baseName, fileStatus, mediaType, tmStart, tmEnd from tblTasks"),
              std::to_string(first.id) + "|0|/a/b/|x.mp4|2|3|139000000000000000|139000000010000000\n" +
                  std::to_string(second.id) + "|0|/a/b/|y.mp4|0|3|0|0\n");

    // A second manager has nothing in memory, so what it returns was read from the file.
    AVTaskMgr again;
    again.SetPath(m_path);
    AVTask waiting;
    bool found = false;
    // The result reports database errors and found reports whether a task waits. The first row is
    // finished by now, so the second is the one returned.
    ASSERT_EQ(again.GetUnfinishedTask(waiting, found), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(waiting.id, second.id);
    EXPECT_EQ(waiting.baseDir, "/media/Video");
    EXPECT_EQ(waiting.relaDir, "/a/b/");
    EXPECT_EQ(waiting.fileSize, 1234);
    EXPECT_EQ(waiting.lastModifyTime, 1700000000);
    // Opening an existing file must neither recreate the table nor empty it.
    EXPECT_EQ(Sql("select count(*) from tblTasks"), "2\n");
}

TEST_F(AVTaskMgrTest, UnfinishedTaskOnlyForWaitingSourceRows)
{
    AVTask done = Source("done.mp4", AVTask::kFinished);
    ASSERT_EQ(m_manager.AddTask(done), 0);
    // This row is waiting, but it is an output; the other is a source, but finished. Neither meets
    // both conditions.
    AVTask output = Source("done/low.m3u8");
    output.ownerID = done.id;
    output.fileType = AVTask::kOutput;
    ASSERT_EQ(m_manager.AddTask(output), 0);
    AVTask task;
    // Starting from true shows that the manager writes the flag and does not just leave it.
    bool found = true;
    EXPECT_EQ(m_manager.GetUnfinishedTask(task, found), 0);
    EXPECT_FALSE(found);
    // The task is checked on the way in too: an ownerID other than 0 is refused, and found is
    // still cleared.
    task.ownerID = 7;
    found = true;
    EXPECT_EQ(m_manager.GetUnfinishedTask(task, found), AVTaskMgr::kNotASource);
    EXPECT_FALSE(found);
}

TEST_F(AVTaskMgrTest, RemoveTaskDeletesTemporaryRowsAndFilesAndKeepsOutputs)
{
    AVTask source = Source("x.mp4");
    ASSERT_EQ(m_manager.AddTask(source), 0);
    // Only the first file is written. The second has a row but no file, and that must not make
    // RemoveTask fail.
    std::string kept = m_dir.File("temp-1.wav"), gone = m_dir.File("temp-2.h264");
    std::ofstream(kept) << "temporary";
    for (const std::string& file : {kept, gone}) {
        AVTask temporary;
        temporary.ownerID = source.id;
        temporary.baseName = file;
        temporary.fileType = AVTask::kTemporary;
        ASSERT_EQ(m_manager.AddTask(temporary), 0);
    }
    AVTask output = Source("x.flv");
    output.ownerID = source.id;
    output.fileType = AVTask::kOutput;
    ASSERT_EQ(m_manager.AddTask(output), 0);

    // An output has an owner, so it is refused. Called with the source, RemoveTask deletes just
    // the temporary rows and their files: the source's own row remains, and so does the output's.
    EXPECT_EQ(m_manager.RemoveTask(output), AVTaskMgr::kNotASource);
    EXPECT_EQ(m_manager.RemoveTask(source), 0);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(Sql("select fileType, baseName from tblTasks order by id"), "1|x.mp4\n3|x.flv\n");
}

TEST_F(AVTaskMgrTest, IsExistComparesTheTextsExactly)
{
    AVTask source = Source("Clip.mp4");
    ASSERT_EQ(m_manager.AddTask(source), 0);
    struct Case {
        const char* baseDir;
        const char* relaDir;
        const char* baseName;
        bool exists;
    };
    // After the exact match, each case differs in one text only: the case of a letter in the name
    // or the base folder, a shorter relative folder, and a blank at the end of the name.
    for (const Case& c : {Case{"/media/Video", "/a/b/", "Clip.mp4", true}, Case{"/media/Video", "/a/b/", "clip.mp4", false},
                          Case{"/media/video", "/a/b/", "Clip.mp4", false}, Case{"/media/Video", "/a/", "Clip.mp4", false},
                          Case{"/media/Video", "/a/b/", "Clip.mp4 ", false}})
        EXPECT_EQ(m_manager.IsExist(c.baseDir, c.relaDir, c.baseName), c.exists) << c.baseDir << c.relaDir << c.baseName;
}

TEST_F(AVTaskMgrTest, DatabaseThatCannotBeOpenedFailsEveryOperation)
{
    // A regular file stands where the path needs a folder, so neither the folder nor the database
    // can be created, whatever rights the test runs with.
    std::ofstream(m_dir.File("file")) << "not a folder";
    AVTaskMgr broken;
    broken.SetPath(m_dir.File("file/avconv.db"));
    RTMPTest::LogCapture log;
    AVTask task = Source("x.mp4");
    EXPECT_EQ(broken.AddTask(task), AVTaskMgr::kDatabaseError);
    // One failed call logs twice: first the open with SQLite's own code 14, then the statement
    // that found no open database, with the wrapper's code 1000.
    EXPECT_TRUE(log.Contains(0, "SQLiteDB Error[error code : 14, error msg : SQLITE_CANTOPEN[14]: "));
    EXPECT_TRUE(log.Contains(0, "SQLiteDB Error[error code : 1000, error msg : CPPSQLITE_ERROR[1000]: Database not open]!"));
    EXPECT_EQ(broken.UpdateTask(task), AVTaskMgr::kDatabaseError);
    bool found = true;
    EXPECT_EQ(broken.GetUnfinishedTask(task, found), AVTaskMgr::kDatabaseError);
    EXPECT_FALSE(found);
    EXPECT_FALSE(broken.IsExist("a", "b", "c"));
    // A failed AddTask must not leave an id that looks like a stored row.
    EXPECT_EQ(task.id, 0);
}

TEST_F(AVTaskMgrTest, NamesWithQuotesAreBoundNotPasted)
{
    // Pasted into a statement, this name would end the text at its first quote and could run the
    // DROP. The row is looked up through the manager because the name's double quotes would not
    // pass the Sql helper.
    AVTask source = Source("it's \"a\" clip'); DROP TABLE tblTasks; --.mp4");
    ASSERT_EQ(m_manager.AddTask(source), 0);
    EXPECT_TRUE(m_manager.IsExist(source.baseDir, source.relaDir, source.baseName));
    EXPECT_EQ(Sql("select count(*) from tblTasks"), "1\n");
}

} // namespace
