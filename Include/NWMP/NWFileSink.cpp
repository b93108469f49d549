/*
 * Appends time-stamped text lines and hex dumps to a log file, holding the sink's lock for the
 * whole of each record so that threads sharing a sink cannot mix their output. Line breaks are
 * written before a record, not after it, and a flag shared by the sinks tells the next text line
 * whether it still needs one.
 */
#include "NWMP/NWFileSink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "NWMP/NWLogFunctions.h"

namespace NW {
namespace {

// Whether the previous text written by any file sink contained a line feed: such a text ended its
// own line, so the next line needs no leading one.
std::atomic<bool> g_previous_had_line_feed{false};

// "%4d.%02d.%02d--%02d:%02d:%02d" in local time.
void format_time_stamp(char (&stamp)[80])
{
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024.01.
    snprintf(stamp, sizeof stamp, "%4d.%02d.%02d--%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string program_folder()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "./";
    std::string full(path, size_t(length));
    // Keeps the slash: "/opt/app/server" gives "/opt/app/".
    return full.substr(0, full.rfind('/') + 1);
}

// A space (0x20) also becomes a back quote, so blanks stay visible in a dump.
char printable(uint8_t byte) { return byte >= 0x21 && byte <= 0x7E ? char(byte) : '`'; }

}  // namespace

std::string nw_log_file_path(const char* name)
{
    std::string path = program_folder() + "log";
    struct stat info {};
    // The result of mkdir is not checked; if the folder is still missing, fopen fails and the sink
    // stays silent.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) mkdir(path.c_str(), 0777);
    return path + "/" + (name ? name : "rtmpc_log.log");
}

NWFileSink::NWFileSink(const std::string& path, int32_t threshold)
    : NWLogSink(threshold), m_file(fopen(path.c_str(), "a+b"))
{
}

NWFileSink::~NWFileSink()
{
    if (m_file) fclose(m_file);
}

void NWFileSink::Write(int level, const char* file, int line, const char*, const char* text)
{
    NWMutexLock hold(m_lock);
    if (!Accepts(level) || !m_file) return;
    fseek(m_file, 0, SEEK_END);
    char stamp[80];
    format_time_stamp(stamp);
    const char* format = g_previous_had_line_feed.load() ? "[%s][%s:%d][%s]:%s" : "\n[%s][%s:%d][%s]:%s";
    fprintf(m_file, format, stamp, file, line, nw_log_level_text(level), text);
    g_previous_had_line_feed.store(strchr(text, '\n') != nullptr);
    // Smaller level numbers are the more severe ones.
    if (level <= NW_LOG_ERROR) fflush(m_file);
}

// No level is passed, so the threshold plays no part here, and nothing is flushed.
void NWFileSink::WriteBinary(const char* file, int line, const char*, const uint8_t* bytes, uint32_t length,
                             int style)
{
    NWMutexLock hold(m_lock);
    if (!m_file || !bytes || length == 0) return;
    fseek(m_file, 0, SEEK_END);
    char stamp[80];
    format_time_stamp(stamp);
    char title[64];
    snprintf(title, sizeof title, "Binary Data:%d bytes.", int(length));
    fprintf(m_file, "\n[%s]:[%s:%d]:[%s]:\n", stamp, file, line, title);

    // Style 1 prints cells as C array elements, with the characters behind a // so the rows can be
    // pasted into source.
    const bool array = style == 1;
    char characters[17];
    uint32_t inRow = 0;
    for (uint32_t i = 0; i < length; ++i) {
        fprintf(m_file, array ? "0x%02X, " : "%02X ", bytes[i]);
        characters[inRow++] = printable(bytes[i]);
        if (inRow == 8) fputs("  ", m_file);
        if (inRow == 16) {
            characters[16] = '\0';
            fprintf(m_file, "   %s     |%s|", array ? "//" : "", characters);
            // Breaks only between rows: 32 bytes make two rows with one line feed.
            if (i + 1 < length) fputc('\n', m_file);
            inRow = 0;
        }
    }
    if (inRow > 0) {
        // Pads a short last row so its character column lines up. With 20 bytes, 4 remain: 12
        // blank cells are added, plus the middle gap, which a row of 8 or more already has.
        for (uint32_t missing = inRow; missing < 16; ++missing) fputs(array ? "      " : "   ", m_file);
        if (inRow < 8) fputs("  ", m_file);
        characters[inRow] = '\0';
        fprintf(m_file, "%s%s", array ? "   //     |" : "        |", characters);
    }
    // The dump ends without a line feed, so the next text line must begin with one.
    g_previous_had_line_feed.store(false);
}

}  // namespace NW
