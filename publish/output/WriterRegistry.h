#pragma once
// The archive writers the output manager makes: one factory per format (1 FLV, 2 F4V) and every
// writer made, kept until the registry ends.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media/filewriters/IFileWriter.h"

namespace publish {

class WriterRegistry {
 public:
  enum Format { kFlv = 1, kF4v = 2 };

  WriterRegistry();
  ~WriterRegistry();
  WriterRegistry(const WriterRegistry&) = delete;
  WriterRegistry& operator=(const WriterRegistry&) = delete;

  // Null for another format, or when the writer cannot be made.
  IFileWriter* CreateWriter(int32_t format);

 private:
  IFileWriterFactory* FactoryOf(int32_t format) const;

  std::unique_ptr<IFileWriterFactory> m_flv;
  std::unique_ptr<IFileWriterFactory> m_f4v;
  std::vector<std::pair<int32_t, IFileWriter*>> m_writers;
};

}  // namespace publish
