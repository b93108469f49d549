#include "publish/output/WriterRegistry.h"

#include "media/filewriters/FlvFileWriterFactory.h"

namespace publish {

WriterRegistry::WriterRegistry() : m_flv(std::make_unique<FlvFileWriterFactory>()) {}

WriterRegistry::~WriterRegistry() {
  for (const auto& [format, writer] : m_writers) FactoryOf(format)->DestroyWriter(writer);
}

IFileWriterFactory* WriterRegistry::FactoryOf(int32_t format) const {
  // The F4V writer is not part of this build yet.
  return format == kFlv ? m_flv.get() : nullptr;
}

IFileWriter* WriterRegistry::CreateWriter(int32_t format) {
  IFileWriterFactory* factory = FactoryOf(format);
  IFileWriter* writer = factory ? factory->CreateWriter() : nullptr;
  if (writer) m_writers.emplace_back(format, writer);
  return writer;
}

}  // namespace publish
