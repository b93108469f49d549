/*
 * Creates and closes the archive files of a session and keeps a table of the open ones, keyed by
 * the file ID that goes with the output manager's adapter. Creating a file first moves an existing
 * one of that name aside, then asks the output manager for an adapter, and enters the file in the
 * table only when both succeeded. The container format and the stream description both come from
 * the capture settings, which are held by reference and read anew on each call.
 */
#include "engine/ArchiveFiles.h"

#include <algorithm>
#include <cctype>

#include "engine/VendaroCore.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MoveFile.h"
#include "platform/win32/PathFileExists.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {

constexpr WORD kVp6 = 1;
constexpr WORD kH264 = 2;

// Lowers ASCII letters only and leaves other characters alone. The length never changes, so a
// position found in the lowered text is valid in the original name too.
std::u16string Lowered(std::u16string text) {
  for (char16_t& c : text)
    if (c < 0x80) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
  return text;
}

// Where the extension starts in the last path element of name, or npos.
size_t ExtensionPosition(const std::u16string& name, const std::u16string& extension) {
  const size_t slash = name.find_last_of(u'/');
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  return Lowered(name).find(extension, start);
}

}  // namespace

// With video on, its codec alone decides: H.264 gives 2 whatever the audio codec is. The audio
// codec counts only without video, and with neither stream the result is 1.
int32_t GetFileFormat(const CaptureSettings& config) {
  if (config.videoEnabled) {
    switch (config.videoinfo.videoCodec) {
      case kH264: return 2;
      case kVp6: return 1;
      default: return 3;
    }
  }
  if (!config.audioEnabled) return 1;
  switch (config.audioCodec) {
    case 1:
    case 2: return 1;
    case 3:
    case 4: return 2;
    default: return 3;
  }
}

// The file writers number codecs differently from the settings: video codec 2 becomes 1 and 1
// becomes 2, while audio codecs 3 and 4 both become 5. Fields of a stream that is off stay zero,
// and channel setting 3 is described as 2 channels.
FileInfo MakeFileInfo(const CaptureSettings& config, int32_t width, int32_t height) {
  FileInfo info{};
  info.videoPresent = config.videoEnabled;
  if (config.videoEnabled) {
    const WORD codec = config.videoinfo.videoCodec;
    info.videoCodec = codec == kH264 ? 1 : codec == kVp6 ? 2 : 0;
    info.width = static_cast<uint32_t>(width);
    info.height = static_cast<uint32_t>(height);
    info.frameRate = config.videoinfo.frameRate;
  }
  info.audioPresent = config.audioEnabled;
  if (config.audioEnabled) {
    switch (config.audioCodec) {
      case 1: info.audioCodec = 4; break;
      case 2: info.audioCodec = 3; break;
      case 3:
      case 4: info.audioCodec = 5; break;
      default: info.audioCodec = 0; break;
    }
    info.sampleRate = config.sampleRate;
    info.channels = config.channels == 1 ? 1 : config.channels == 2 || config.channels == 3 ? 2 : 0;
    info.audioBitrate = config.audioBitrate;
  }
  return info;
}

ArchiveFiles::ArchiveFiles(VendaroCore& core, publish::COutputManager& output, const CaptureSettings& config)
    : m_core(core), m_OutputManager(output), m_Config(config) {}

HRESULT ArchiveFiles::RenameFileIfExist(const std::u16string& strFileName) {
  if (!PathFileExistsW(strFileName.c_str())) return S_OK;
  const int32_t format = GetFileFormat(m_Config);
  if (format != 1 && format != 2) {
    m_core.DisplayLog(u"Unknown file format.");
    return E_FAIL;
  }
  // Only the file's own name is numbered: a folder named like the extension stays as it is.
  const size_t position = ExtensionPosition(strFileName, format == 1 ? u".flv" : u".f4v");
  // Without the expected extension there is no place for the number, so the file stays where it is
  // and the call fails.
  if (position == std::u16string::npos) return E_FAIL;
  for (int n = 0;; ++n) {
    std::u16string candidate = strFileName;
    // The number goes in front of the extension: show.flv becomes show.0.flv, or show.1.flv when
    // that name is taken.
    candidate.insert(position, FormatUtf16(u".%d", n));
    if (PathFileExistsW(candidate.c_str())) continue;
    // The move never replaces a file: one that appeared since the check sends us to the next name.
    if (MoveFileW(strFileName.c_str(), candidate.c_str())) {
      m_core.DisplayLog(u"Renaming existing file from " + strFileName + u" to " + candidate);
      return S_OK;
    }
    // The error code must be read straight after the failed move, before another call can change
    // it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
    m_core.DisplayLog(FormatUtf16(
        u"Unable to rename existing file %s. Close any program that might be using the file and try again.",
        strFileName.c_str()));
    return E_FAIL;
  }
}

HRESULT ArchiveFiles::CreateNewFile(const std::u16string& strFileName, int32_t chID, WORD maxFileSize,
                                    DWORD maxTime, int32_t width, int32_t height) {
  HRESULT hr = RenameFileIfExist(strFileName);
  if (FAILED(hr)) {
    m_core.LogFailure(hr, u"RenameFileIfExist(strFileName)");
    return E_FAIL;
  }
  FileInfo fileinfo = MakeFileInfo(m_Config, width, height);
  int32_t fileFormat = GetFileFormat(m_Config);
  int32_t fileID = 0;
  hr = m_OutputManager.CreateFile(strFileName, fileFormat, fileinfo, fileID, chID, maxFileSize,
                                  static_cast<int32_t>(maxTime));
  if (FAILED(hr)) {
    m_core.LogFailure(hr, u"m_OutputManager.CreateFileW(strFileName,fileFormat,fileinfo,fileID,chID, maxSize, "
                          u"maxDuration)");
    return E_FAIL;
  }
  m_archiveFiles[fileID] = {strFileName, chID, width, height};
  return S_OK;
}

// A file that fails to close keeps its table entry, so the caller can try again.
HRESULT ArchiveFiles::CloseFile(int32_t fileID) {
  const auto found = m_archiveFiles.find(fileID);
  if (found == m_archiveFiles.end()) return S_OK;
  if (FAILED(m_OutputManager.DestroyFileAdapter(fileID))) {
    m_core.DisplayLog(FormatUtf16(u"Unable to close file %s.", found->second.strFileName.c_str()));
    return E_FAIL;
  }
  m_archiveFiles.erase(found);
  return S_OK;
}

HRESULT ArchiveFiles::CloseAllFiles() {
  bool closed = false;
  while (!m_archiveFiles.empty()) {
    // The loop starts from the first entry each time because CloseFile erases the one it closes.
    // Erasing a failed entry here is what lets the loop end. An empty table gives E_FAIL, as
    // nothing was closed.
    const int32_t fileID = m_archiveFiles.begin()->first;
    if (SUCCEEDED(CloseFile(fileID))) {
      closed = true;
    } else {
      m_archiveFiles.erase(fileID);
    }
  }
  return closed ? S_OK : E_FAIL;
}

void ArchiveFiles::WriteFileMetadata(int32_t channel) { m_OutputManager.WriteFileMetadata(channel); }

}  // namespace VDCore
