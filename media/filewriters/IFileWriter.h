#pragma once
// The archive writers' interfaces: a factory per file format and the writer that the file adapter
// feeds with the multiplexer's packets, one file at a time.
#include <cstdint>

#include "platform/com/HResult.h"

// Filled by the engine (zeroed first); copied by the writers.
struct FileInfo {
  bool videoPresent;
  int32_t reserved;
  int32_t videoCodec;
  uint32_t width;
  uint32_t height;
  double frameRate;
  bool audioPresent;
  int32_t audioCodec;
  int32_t sampleRate;
  int32_t channels;
  int32_t audioBitrate;  // kbit/s
};

class IFileWriter {
 public:
  virtual HRESULT Open(const char16_t* path) = 0;
  // A null record keeps the previous copy; the per-file state starts again.
  virtual HRESULT Configure(const FileInfo* info) = 0;
  // The five packet fields by value.
  virtual HRESULT WritePacket(int32_t kind, int32_t codec, const uint8_t* data, uint32_t size, uint32_t timestamp) = 0;
  virtual bool IsOpen() = 0;
  virtual HRESULT Close() = 0;
  virtual uint32_t GetBytesWritten() = 0;
  // Seconds between the first and the last audio or video packet of the file.
  virtual double GetDuration() = 0;
  virtual bool IsSampleDescriptionFull(int32_t kind) = 0;
  virtual void SetBytesWritten(uint32_t bytes) = 0;
  virtual void SetTimeRange(uint32_t first, uint32_t last) = 0;
  // Does not close the file: callers close first (DestroyWriter does).
  virtual ~IFileWriter() = default;
};

class IFileWriterFactory {
 public:
  // Null when the writer cannot be made.
  virtual IFileWriter* CreateWriter() = 0;
  // Closes and destroys the writer; null is ignored.
  virtual void DestroyWriter(IFileWriter* writer) {
    if (!writer) return;
    writer->Close();
    delete writer;
  }
  virtual ~IFileWriterFactory() = default;
};
