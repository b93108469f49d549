#pragma once
// One row of the converter's task table: a source file, a temporary file of a conversion or an
// output file.
#include <cstdint>
#include <string>

struct AVTask {
    enum FileType : int32_t { kSource = 1, kTemporary = 2, kOutput = 3 };
    // A failed source is taken again only once its size or modification time changes.
    enum FileStatus : int32_t { kWaiting = 0, kFinished = 2, kFailed = 3 };

    int64_t id = 0;
    int64_t ownerID = 0;  // 0 for a source row, else the source row's id
    std::string baseDir;
    std::string relaDir;
    std::string baseName;
    int64_t fileSize = 0;
    int32_t fileType = 0;
    int32_t fileStatus = 0;
    int32_t mediaType = 0;  // 1 audio, 2 video, 3 both
    int64_t lastModifyTime = 0;  // seconds since 1970
    int64_t tmStart = 0;  // 100 ns since 1582-10-15
    int64_t tmEnd = 0;
    std::string failReason;  // a failed source: the failing tool's last error line
};
