// The thin SQLite layer: its error texts, the layer's own errors, NULL defaults and field names.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CppSQLite3Exception.h"
#include "SQLiteDatabase.h"
#include "SQLiteQuery.h"
#include "SQLiteStatement.h"

namespace {

// Runs the work and gives back the layer's error text, or "no error" when nothing is thrown, so a
// missing exception shows as a plain mismatch. Exceptions of another type pass through and fail
// the test.
std::string ErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const CppSQLite3Exception& error) {
        return error.ErrorMessage();
    }
    return "no error";
}

TEST(SQLiteLayerTest, CodeNames)
{
    EXPECT_STREQ(CppSQLite3Exception::CodeName(0), "SQLITE_OK");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(14), "SQLITE_CANTOPEN");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(26), "SQLITE_NOTADB");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(100), "SQLITE_ROW");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(101), "SQLITE_DONE");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(1000), "CPPSQLITE_ERROR");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(77), "UNKNOWN_ERROR");
    // A null message leaves nothing after the colon: only the name and the number remain.
    EXPECT_STREQ(CppSQLite3Exception(19, nullptr).ErrorMessage(), "SQLITE_CONSTRAINT[19]: ");
}

TEST(SQLiteLayerTest, ErrorsOfSQLiteAndOfTheLayer)
{
    SQLiteDatabase closed;
    EXPECT_EQ(ErrorOf([&] { closed.ExecDML("select 1"); }), "CPPSQLITE_ERROR[1000]: Database not open");
    SQLiteDatabase db;
    db.Open(":memory:");
    EXPECT_EQ(ErrorOf([&] { db.ExecDML("selec 1"); }), "SQLITE_ERROR[1]: near \"selec\": syntax error");
    db.ExecDML("create table t(a INTEGER NOT NULL, b TEXT, c INT64)");
    // The quote must count as part of the name. If it broke the lookup's SQL, the exception would
    // end the test here, as ErrorOf does not wrap this call.
    EXPECT_FALSE(db.TableExists("t'"));
    EXPECT_TRUE(db.TableExists("t"));
    auto insert = db.CompileStatement("insert into t values(?, ?, ?)");
    EXPECT_EQ(ErrorOf([&] { insert->Bind(4, int32_t{1}); }), "SQLITE_RANGE[25]: Error binding int param");
    // Nothing is bound yet, so the NULL in column a is refused. Comparing with rfind at position 0
    // checks only the start of the text, because SQLite appends the column.
    EXPECT_EQ(ErrorOf([&] { insert->ExecDML(); }).rfind("SQLITE_CONSTRAINT[19]: NOT NULL constraint failed", 0), 0u);
    // SQLite accepts a binding only on a statement that has been reset, so this also shows that
    // the failed run left it usable. Parameters 2 and 3 stay NULL for the defaults below.
    insert->Bind(1, int32_t{7});
    EXPECT_EQ(insert->ExecDML(), 1);
    insert->Finalize();
    EXPECT_EQ(ErrorOf([&] { insert->Reset(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");

    auto select = db.CompileStatement("select * from t");
    SQLiteQuery row = select->ExecQuery();
    ASSERT_FALSE(row.Eof());
    EXPECT_EQ(row.GetIntField("a"), 7);
    EXPECT_EQ(row.GetStringField("b", "none"), "none");
    EXPECT_EQ(row.GetInt64Field("c", -5), -5);
    // Field names are case-sensitive here, although SQLite's own column names are not.
    EXPECT_EQ(ErrorOf([&] { row.GetIntField("A"); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    // Three columns have the indexes 0 to 2, so 3 is the first one outside.
    EXPECT_EQ(ErrorOf([&] { row.GetIntField(3); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    row.NextRow();
    EXPECT_TRUE(row.Eof());
}

} // namespace
