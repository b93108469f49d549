// The extension table of "MimeTypes.conf": the shipped file, and the file forms that change it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MimeTable.h"

namespace {

// Each case gets a table of its own, so entries parsed for one case can't answer the lookup of the
// next. A lookup that finds nothing gives the default type, application/octet-stream, not an
// error.
TEST(MimeTableTest, FileFormsAndLookups)
{
    struct Case {
        const char* name;
        const char* file;  // null: no file
        const char* path;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"no file", nullptr, "/a.ts", "application/octet-stream"},
        {"lower-case entry, upper-case path", "video/mp2t ts\n", "/x.TS", "video/mp2t"},
        {"upper-case entry", "video/mp2t TS\n", "/x.ts", "application/octet-stream"},
        {"listed twice: the last line wins", "a/first ts\r\nb/second ts m3u8\n", "/x.ts", "b/second"},
        {"several per line, odd separators", "application/vnd.apple.mpegurl\tm3u8\v m3u\f\n", "/p.m3u", "application/vnd.apple.mpegurl"},
        {"empty lines between", "a/a x\n\n\r\n  \nb/b y\n", "/q.y", "b/b"},
        {"file begins with a line break", "\nvideo/mp2t ts\n", "/x.ts", "application/octet-stream"},
        {"no extension", "video/mp2t ts\n", "/live/ts", "application/octet-stream"},
        {"empty path", "video/mp2t ts\n", "", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        HTTP::MimeTable table;
        // Parse is skipped for a null file, so the lookup runs on a table that was never filled.
        if (c.file != nullptr) table.Parse(c.file);
        EXPECT_EQ(table.TypeOf(c.path), c.type) << c.name;
    }
    // A null path must give the same default type as the empty path in the last case.
    EXPECT_EQ(HTTP::MimeTable().TypeOf(nullptr), "application/octet-stream");
}

TEST(MimeTableTest, ShippedFileGivesTheHlsTypes)
{
    HTTP::MimeTable table;
    // Stops the test here on failure, since the lookups below mean nothing without the shipped
    // entries.
    ASSERT_TRUE(table.Load(SHIPPED_MIME_TYPES));
    EXPECT_EQ(table.TypeOf("/live/a.m3u8"), "application/vnd.apple.mpegurl");
    EXPECT_EQ(table.TypeOf("/live/a0.ts"), "video/mp2t");
    // A file that can't be opened must make Load return false.
    EXPECT_FALSE(HTTP::MimeTable().Load("/nonexistent/MimeTypes.conf"));
}

} // namespace
