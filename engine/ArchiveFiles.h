#pragma once
// The session's archive files: the container format, an existing file of the same name moved to
// the first free numbered name, the output manager's file adapter per output, and the table of
// which file belongs to which output.
#include <cstdint>
#include <map>
#include <string>

#include "media/filewriters/IFileWriter.h"
#include "media/framework/CaptureSettings.h"
#include "publish/output/COutputManager.h"

namespace VDCore {

class VendaroCore;

struct ArchiveFileEntry {
  std::u16string strFileName;
  int32_t chID = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// 1 FLV, 2 F4V, 3 unknown.
int32_t GetFileFormat(const CaptureSettings& config);
// The stream description the file writers take, for an output of that size.
FileInfo MakeFileInfo(const CaptureSettings& config, int32_t width, int32_t height);

class ArchiveFiles {
 public:
  ArchiveFiles(VendaroCore& core, publish::COutputManager& output, const CaptureSettings& config);

  // 0 when no file of the name exists or it was moved aside; E_FAIL otherwise.
  HRESULT RenameFileIfExist(const std::u16string& strFileName);
  // 0, or E_FAIL when the old file could not be moved or the output manager made no adapter.
  HRESULT CreateNewFile(const std::u16string& strFileName, int32_t chID, WORD maxFileSize, DWORD maxTime,
                        int32_t width, int32_t height);
  // 0 when closed or not in the table; E_FAIL when the output manager could not close it.
  HRESULT CloseFile(int32_t fileID);
  // 0 when at least one file was closed. An entry that cannot be closed is dropped after its
  // one attempt, so the table always ends empty.
  HRESULT CloseAllFiles();
  void WriteFileMetadata(int32_t channel);

  const std::map<int32_t, ArchiveFileEntry>& Files() const { return m_archiveFiles; }

 private:
  VendaroCore& m_core;
  publish::COutputManager& m_OutputManager;
  const CaptureSettings& m_Config;
  std::map<int32_t, ArchiveFileEntry> m_archiveFiles;
};

}  // namespace VDCore
