#pragma once
// The media files of this process open for recording and for playing: a file being recorded
// cannot be opened for playing or by a second recorder, and a file being played cannot be opened
// for recording. Paths that name the same file (relative, through links) count as one.
#include <string>

namespace FLVUtils {

class MediaFileLocks {
public:
    // False when the file is being played or recorded.
    static bool BeginRecording(const std::string& path);
    static void EndRecording(const std::string& path);
    // False when the file is being recorded.
    static bool BeginPlaying(const std::string& path);
    static void EndPlaying(const std::string& path);
    static bool IsRecording(const std::string& path);
    static bool IsPlaying(const std::string& path);
};

} // namespace FLVUtils
