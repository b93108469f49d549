/*
 * Turns uploaded media into an FLV file and, if enabled, an iOS playlist with segments, by running
 * external command line tools one after another. Each pass takes unfinished tasks from the task
 * table until none is left and writes the outcome back to each row. A source is probed, its audio
 * and video are encoded separately into temporary files, and those are then muxed without encoding
 * again. The temporary base name, the time stamp, the stream info and the failure reason are
 * members that hold for the current source only, so sources are converted strictly one at a time.
 */
#include "AVConv.h"

#include <strings.h>

#include <cctype>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWRandom.h"
#include "NWMP/NWTime.h"

#include "AVSpawn.h"
#include "AVTaskMgr.h"

using namespace NW;

namespace {

// Microseconds from the start of the Gregorian calendar to the Unix epoch.
constexpr int64_t kGregorianOffsetUs = 12219292800000000LL;
constexpr size_t kTempNameLength = 16;

// Nothing is put between the parts, so each has to bring its own slashes.
std::string Folder(const AVTask& source) { return source.baseDir + source.relaDir; }

bool IsFlvSource(const std::string& name)
{
    // Five characters at least, so a file named just ".flv" does not count; the case of the
    // extension does not matter.
    return name.size() >= 5 && strcasecmp(name.c_str() + name.size() - 4, ".flv") == 0;
}

// The path part of a URL: every byte but unreserved characters and "/" as "%" and two hexadecimal
// digits, so that a folder or file name with spaces still makes a valid address.
std::string PercentEncoded(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // The bytes must be unsigned: a negative char would index outside the digit table below. A
    // space, 0x20, becomes "%20".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

} // namespace

AVConv::AVConv() : m_tasks(&AVTaskMgr::Get()) {}

// If the timer cannot be started, nothing else is set. Both folder names are put directly in front
// of file names later, so they must end in a slash.
int AVConv::Init(NWTaskMgr* tasks, NWTimerMgr* timers, const std::string& toolsFolder, const std::string& tempFolder,
                 const Settings& settings, uint32_t intervalSeconds)
{
    int result = StartTimer(tasks, timers, intervalSeconds);
    if (result != 0) return result;
    m_tools = toolsFolder;
    m_tempFolder = tempFolder;
    nw_make_dirs(tempFolder.c_str());
    m_settings = settings;
    return 0;
}

// The factor 10 turns microseconds into units of 100 nanoseconds.
int64_t AVConv::TimeStamp() { return (nw_time_us() + kGregorianOffsetUs) * 10; }

void AVConv::RunPass()
{
    if (m_settings.enableAutoConv) ConvertPending();
}

// Works until the table has no unfinished task or a call on it fails. Success or failure goes into
// the row, so a source that cannot be converted does not hold up the next.
void AVConv::ConvertPending()
{
    for (;;) {
        AVTask source;
        bool found = false;
        if (m_tasks->GetUnfinishedTask(source, found) != 0 || !found) return;
        bool flvSource = IsFlvSource(source.baseName);
        source.tmStart = TimeStamp();
        // An FLV source has its FLV already: without the iOS option nothing is left to make.
        m_failReason.clear();
        bool succeeded = flvSource && !m_settings.enableIOS ? true : _Convert(source, flvSource);
        source.fileStatus = succeeded ? AVTask::kFinished : AVTask::kFailed;
        source.failReason = succeeded ? std::string() : m_failReason;
        source.tmEnd = TimeStamp();
        // A row that cannot be updated would be taken again and again.
        if (m_tasks->UpdateTask(source) != 0) return;
        m_tasks->RemoveTask(source);
    }
}

// The media type is a pair of bits: 1 is audio, 2 is video, 3 is both. Anything else is refused
// before a tool writes a file.
bool AVConv::_Convert(AVTask& source, bool flvSource)
{
    int32_t mediaType = m_info.Probe(m_tools + "avprobe", Folder(source) + source.baseName, "",
                                     "AVConv::_GetMediaType", m_failReason);
    // Kept for Segment, which names a playlist after it.
    m_stamp = source.tmStart;
    if (mediaType < 1 || mediaType > 3) {
        nw_log_error(__FILE__, __LINE__, "AVConv::_Convert", "Unsupported media type[%s%s%s]!", source.baseDir.c_str(),
                     source.relaDir.c_str(), source.baseName.c_str());
        return false;
    }
    return Chain(source, (mediaType & 1) != 0, (mediaType & 2) != 0, flvSource);
}

// Runs the steps in the order they need each other's files and stops at the first failure. Each
// temporary file gets its row before its tool starts, so a file left by a failed tool is known to
// the table.
bool AVConv::Chain(const AVTask& source, bool audio, bool video, bool flvSource)
{
    MakeTempBase();
    if (audio) {
        AddTempFile(source, ".aac");
        if (!EncodeAudio(source)) return false;
    }
    if (video) {
        AddTempFile(source, ".mp4");
        if (!EncodeVideo(source)) return false;
    }
    if (m_settings.enableIOS) {
        AddTempFile(source, ".ts");
        if (!MuxTs(source, audio, video) || !Segment(source)) return false;
    }
    // An FLV source gets here only for its iOS output and is not muxed to FLV again.
    return flvSource || MuxFlv(source, audio, video);
}

// Takes two tools: the first decodes the audio to a WAV file, the second encodes that to AAC. If
// the first fails, the second does not run.
bool AVConv::EncodeAudio(const AVTask& source)
{
    if (m_info.FindStream(AVStreamInfo::kAudio) == nullptr) return Fail("no audio stream");
    AddTempFile(source, ".wav");
    return Run(source, "avmpeg", {"-i", source.baseName, "-vn", "-acodec", "pcm_s16le", "-y", m_tempBase + ".wav"}) &&
           Run(source, "avAacEnc", {"-cbr", "128000", "-he", "-if", m_tempBase + ".wav", "-of", m_tempBase + ".aac"});
}

// A fixed size from the settings replaces the size of the stream and scales the picture; without
// one, an odd size is cropped. A 641x359 source is cropped to 640x358, and a fixed 641x481 is
// scaled to 640x480.
bool AVConv::EncodeVideo(const AVTask& source)
{
    const AVStreamInfo* stream = m_info.FindStream(AVStreamInfo::kVideo);
    if (stream == nullptr) return Fail("no video stream");
    int32_t width = m_settings.enableFixedWH ? m_settings.fixedWidth : stream->width;
    int32_t height = m_settings.enableFixedWH ? m_settings.fixedHeight : stream->height;
    // H.264 in 4:2:0 wants even sizes: an odd one loses its last column or row.
    int32_t evenWidth = width - (width & 1), evenHeight = height - (height & 1);
    std::vector<std::string> arguments{"-i", source.baseName, "-an", "-f", "mp4", "-vcodec", "libx264"};
    if (m_settings.enableFixedWH) {
        arguments.insert(arguments.end(), {"-s", std::to_string(evenWidth) + "x" + std::to_string(evenHeight), "-sameq"});
    } else if (width == evenWidth && height == evenHeight) {
        arguments.push_back("-sameq");
    } else {
        arguments.insert(arguments.end(),
                         {"-sameq", "-vf", "crop=" + std::to_string(evenWidth) + ":" + std::to_string(evenHeight) + ":x:y"});
    }
    arguments.insert(arguments.end(), {"-g", "50", "-y", m_tempBase + ".mp4"});
    return Run(source, "avmpeg", arguments);
}

bool AVConv::MuxTs(const AVTask& source, bool audio, bool video)
{
    // A source with one kind of stream is muxed with the one intermediate it has.
    std::vector<std::string> arguments;
    if (audio) arguments.insert(arguments.end(), {"-i", m_tempBase + ".aac"});
    if (video) arguments.insert(arguments.end(), {"-i", m_tempBase + ".mp4"});
    arguments.insert(arguments.end(), {"-f", "mpegts"});
    if (audio) arguments.insert(arguments.end(), {"-acodec", "copy"});
    // MP4 stores H.264 units with length prefixes, but a transport stream needs start codes, which
    // this filter puts in.
    if (video) arguments.insert(arguments.end(), {"-vcodec", "copy", "-vbsf", "h264_mp4toannexb"});
    arguments.insert(arguments.end(), {"-y", m_tempBase + ".ts"});
    return Run(source, "avmpeg", arguments);
}

// For "a.mov" with stamp 5 this makes the folder "a/", segments with the prefix "a/low", and the
// playlists "a/low.m3u8" and "a/5.m3u8". The names are relative to the source's folder, which Run
// passes along; only creating the folder needs the full path.
bool AVConv::Segment(const AVTask& source)
{
    std::string base = MakeOutputBase(source);
    // The segment folder is an output row too ("x/"): the scanner leaves what is in it alone.
    AddOutputFile(source, base + "/");
    nw_make_dir((Folder(source) + base).c_str());
    // The segmenter encodes the segment paths it appends.
    std::string url = "http://" + m_settings.host + ":" + std::to_string(m_settings.port) + PercentEncoded(source.relaDir);
    return Run(source, "segmenter",
               {"-i", m_tempBase + ".ts", "-d", std::to_string(m_settings.segmentDuration), "-p", base + "/low", "-m",
                base + "/low.m3u8", "-t", base + "/" + std::to_string(m_stamp) + ".m3u8", "-u", url});
}

bool AVConv::MuxFlv(const AVTask& source, bool audio, bool video)
{
    std::string name = MakeOutputBase(source) + ".flv";
    AddOutputFile(source, name);
    std::vector<std::string> arguments;
    if (audio) arguments.insert(arguments.end(), {"-i", m_tempBase + ".aac"});
    if (video) arguments.insert(arguments.end(), {"-i", m_tempBase + ".mp4"});
    arguments.insert(arguments.end(), {"-f", "flv"});
    // The filter turns the ADTS headers of the AAC file into the decoder configuration that FLV
    // keeps separately.
    if (audio) arguments.insert(arguments.end(), {"-acodec", "copy", "-absf", "aac_adtstoasc"});
    if (video) arguments.insert(arguments.end(), {"-vcodec", "copy", "-vbsf", "h264_mp4toannexb"});
    arguments.insert(arguments.end(), {"-y", name});
    return Run(source, "avmpeg", arguments);
}

// Draws random names until none of the four files built on the name exists, because the tools are
// run with "-y" and would overwrite them.
void AVConv::MakeTempBase()
{
    char name[kTempNameLength + 1];
    auto taken = [this] {
        for (const char* extension : {".wav", ".aac", ".mp4", ".ts"})
            if (nw_file_exists((m_tempBase + extension).c_str())) return true;
        return false;
    };
    do {
        nw_make_random_id(name, kTempNameLength);
        // The buffer has one byte more than the name for this terminator.
        name[kTempNameLength] = '\0';
        m_tempBase = m_tempFolder + name;
    } while (taken());
}

// Cuts at the last dot only: "a.b.mov" gives "a.b". A name without a dot is kept whole.
std::string AVConv::MakeOutputBase(const AVTask& source)
{
    size_t dot = source.baseName.rfind('.');
    return dot == std::string::npos ? source.baseName : source.baseName.substr(0, dot);
}

void AVConv::AddTempFile(const AVTask& source, const char* extension)
{
    AVTask temporary;
    temporary.ownerID = source.id;
    // The full path goes into the base name, and the two folder fields are not set, as the file
    // lies outside the source's folders.
    temporary.baseName = m_tempBase + extension;
    temporary.fileType = AVTask::kTemporary;
    temporary.fileSize = nw_file_size(temporary.baseName.c_str());
    temporary.lastModifyTime = nw_file_mtime(temporary.baseName.c_str());
    m_tasks->AddTask(temporary);
}

// The row shares the source's folders and points back to it through ownerID.
void AVConv::AddOutputFile(const AVTask& source, const std::string& name)
{
    AVTask output;
    output.ownerID = source.id;
    output.baseDir = source.baseDir;
    output.relaDir = source.relaDir;
    output.baseName = name;
    output.fileType = AVTask::kOutput;
    std::string path = Folder(source) + name;
    output.fileSize = nw_file_size(path.c_str());
    output.lastModifyTime = nw_file_mtime(path.c_str());
    m_tasks->AddTask(output);
}

// On failure the last error line the tool printed becomes the reason that ConvertPending stores in
// the source's row.
bool AVConv::Run(const AVTask& source, const std::string& tool, const std::vector<std::string>& arguments)
{
    std::string errors;
    if (AVSpawn::StderrSpawn(errors, m_tools + tool, arguments, Folder(source))) return true;
    m_failReason = tool + ": " + AVSpawn::LastErrorLine(errors);
    nw_log_error(__FILE__, __LINE__, "AVConv::_Convert", "%s failed on %s%s%s: %s", tool.c_str(),
                 source.baseDir.c_str(), source.relaDir.c_str(), source.baseName.c_str(), m_failReason.c_str());
    return false;
}

// Always returns false, so a caller can set the reason and give up in one statement.
bool AVConv::Fail(const char* reason)
{
    m_failReason = reason;
    return false;
}
