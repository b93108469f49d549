/*
 * Writes log lines and hex dumps through a file sink and compares the resulting files with
 * expected text. Each line begins with a line feed instead of ending with one, which explains the
 * leading \n in the patterns and the handling of text that brings its own. Most tests close the
 * sink by leaving a block before they read the file back; the first one reads while it is open.
 * The last test checks where log files are placed.
 */
#include "NWMP/NWFileSink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "NWMP/NWLogFunctions.h"
#include "TempFolder.h"

namespace NW {
namespace {

// Binary mode keeps line feeds as they are. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileSinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.IsValid()); }

    // Must stay the first member: m_folder refers into it and m_path is built from it, and members
    // are initialized in declaration order.
    test::TempFolder m_temp;
    const std::string& m_folder = m_temp.Path();
    std::string m_path = m_temp.File("test.log");
};

// The function name passed to Write has no place in the line; regex_match needs the whole file to
// fit.
const std::regex kLine(R"(\n\[\d{4}\.\d{2}\.\d{2}--\d{2}:\d{2}:\d{2}\]\[NWTask\.cpp:42\]\[error!\]:queue full)");

TEST_F(FileSinkTest, LineCarriesTimeSourceAndLevel)
{
    NWFileSink sink(m_path, 6);
    sink.Write(1, "NWTask.cpp", 42, "NW::NWTask::Post", "queue full");
    // Errors are flushed at once: the line is in the file while the sink is still open.
    EXPECT_TRUE(std::regex_match(ReadFile(m_path), kLine)) << ReadFile(m_path);
}

struct ThresholdCase {
    int32_t threshold;
    const char* expected;  // the level texts written for levels 0 to 6, in order
};

class FileSinkThresholdTest : public FileSinkTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(FileSinkThresholdTest, WritesLevelsUpToTheThreshold)
{
    {
        NWFileSink sink(m_path, GetParam().threshold);
        // Runs one step past both ends. Levels -1 and 7 must write nothing: even threshold -1
        // leaves the file without a line, and threshold 6 stops at "finest.".
        for (int level = -1; level <= 7; ++level) sink.Write(level, "f.cpp", 1, "f", "x");
    }
    std::string text = ReadFile(m_path), levels;
    std::regex level(R"(\]\[f\.cpp:1\]\[([a-z !.]+)\]:x)");
    // Joins the level text of each line in file order, so threshold 2 gives "fatal
    // error!;error!;warning!;".
    for (std::sregex_iterator it(text.begin(), text.end(), level), end; it != end; ++it) levels += (*it)[1].str() + ";";
    EXPECT_EQ(levels, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, FileSinkThresholdTest,
                         ::testing::Values(ThresholdCase{-1, ""}, ThresholdCase{0, "fatal error!;"},
                                           ThresholdCase{2, "fatal error!;error!;warning!;"},
                                           ThresholdCase{6, "fatal error!;error!;warning!;information.;debug.;fine.;finest.;"}));

TEST_F(FileSinkTest, TextEndingInLineFeedSavesTheNextLeadingOne)
{
    {
        NWFileSink sink(m_path, 6);
        // The text ends in a line feed, so "second" starts without its own; "second" has none, so
        // "third" starts with one again. A doubled line feed would not match the pattern below.
        sink.Write(2, "a.cpp", 1, "a", "first\n");
        sink.Write(2, "a.cpp", 2, "a", "second");
        sink.Write(2, "a.cpp", 3, "a", "third");
    }
    std::string text = ReadFile(m_path);
    std::regex lines(R"(\n\[[^\]]+\]\[a\.cpp:1\]\[warning!\]:first\n\[[^\]]+\]\[a\.cpp:2\]\[warning!\]:second\n\[[^\]]+\]\[a\.cpp:3\]\[warning!\]:third)");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(FileSinkTest, AppendsToAnExistingFile)
{
    {
        std::ofstream out(m_path);
        out << "kept";
    }
    {
        NWFileSink sink(m_path, 0);
        sink.Write(0, "b.cpp", 9, "b", "down");
    }
    // "kept" was written without a line feed, so the fifth character is the one that opens the new
    // log line.
    EXPECT_EQ(ReadFile(m_path).substr(0, 5), "kept\n");
}

TEST_F(FileSinkTest, UnopenableFileWritesNothing)
{
    const std::string path = m_folder + "/missing/x.log";
    {
        NWFileSink sink(path, 6);
        // Both calls must do nothing on a sink without a file. The missing parent folder is not
        // created either.
        sink.Write(0, "c.cpp", 1, "c", "lost");
        sink.WriteBinary("c.cpp", 1, "c", reinterpret_cast<const uint8_t*>("ab"), 2, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/missing"));
}

struct DumpCase {
    const char* name;
    int style;
    uint32_t length;
    const char* expected;  // after the header line
};

class FileSinkDumpTest : public FileSinkTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(FileSinkDumpTest, HexDumpRows)
{
    uint8_t bytes[20];
    // Gives 0x3F to 0x52. Byte 3 is then changed from 0x42 to a space, which the text column shows
    // as a backquote: ?@A`CDEF.
    for (int i = 0; i < 20; ++i) bytes[i] = uint8_t(0x3F + i);
    bytes[3] = 0x20;
    {
        NWFileSink sink(m_path, 0);
        sink.WriteBinary("d.cpp", 5, "d", bytes, GetParam().length, GetParam().style);
        // A null pointer with a length, and a length of 0 with data, write nothing. Otherwise
        // their output would follow the first dump and the suffix comparison would fail.
        sink.WriteBinary("d.cpp", 5, "d", nullptr, 4, 0);
        sink.WriteBinary("d.cpp", 5, "d", bytes, 0, 0);
    }
    std::string text = ReadFile(m_path);
    std::smatch header;
    ASSERT_TRUE(std::regex_search(text, header, std::regex(R"(^\n\[[^\]]+\]:\[d\.cpp:5\]:\[Binary Data:(\d+) bytes\.\]:\n)")));
    // The header gives the full length, while the rows hold 16 bytes each: 20 bytes make one full
    // row and one of 4, whose text column has no closing bar.
    EXPECT_EQ(header[1].str(), std::to_string(GetParam().length));
    EXPECT_EQ(header.suffix().str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FileSinkDumpTest,
    ::testing::Values(
        DumpCase{"PlainFullAndPartialRow", 0, 20,
                 "3F 40 41 20 43 44 45 46   47 48 49 4A 4B 4C 4D 4E         |?@A`CDEFGHIJKLMN|\n"
                 "4F 50 51 52                                               |OPQR"},
        DumpCase{"ArrayPartialRow", 1, 3,
                 "0x3F, 0x40, 0x41,                                                                      "
                 "              //     |?@A"},
        DumpCase{"PlainOneFullRow", 0, 16,
                 "3F 40 41 20 43 44 45 46   47 48 49 4A 4B 4C 4D 4E         |?@A`CDEFGHIJKLMN|"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NWLogFilePathTest, LogFolderBesideTheProgram)
{
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string program(self, size_t(length));
    // The + 1 keeps the slash, so the folder name can be appended directly.
    std::string folder = program.substr(0, program.rfind('/') + 1) + "log";
    EXPECT_EQ(nw_log_file_path("QRZCore.log"), folder + "/QRZCore.log");
    // The folder must exist once a path has been returned, so a file can be opened there. A null
    // name gives the default file name below.
    EXPECT_EQ(access(folder.c_str(), F_OK), 0);
    EXPECT_EQ(nw_log_file_path(nullptr), folder + "/rtmpc_log.log");
}

}  // namespace
}  // namespace NW
