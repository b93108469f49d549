/*
 * Makes file writers through one factory per format and returns each to its own factory when the
 * registry ends.
 */
#include "publish/output/WriterRegistry.h"

#include "media/filewriters/F4vFileWriterFactory.h"
#include "media/filewriters/FlvFileWriterFactory.h"

namespace publish {

WriterRegistry::WriterRegistry()
    : m_flv(std::make_unique<FlvFileWriterFactory>()), m_f4v(std::make_unique<F4vFileWriterFactory>()) {}

WriterRegistry::~WriterRegistry() {
  // Members are destroyed after this body, so both factories still exist. FactoryOf is not null
  // here, since only writers a factory made are recorded.
  for (const auto& [format, writer] : m_writers) FactoryOf(format)->DestroyWriter(writer);
}

IFileWriterFactory* WriterRegistry::FactoryOf(int32_t format) const {
  return format == kFlv ? m_flv.get() : format == kF4v ? m_f4v.get() : nullptr;
}

IFileWriter* WriterRegistry::CreateWriter(int32_t format) {
  IFileWriterFactory* factory = FactoryOf(format);
  IFileWriter* writer = factory ? factory->CreateWriter() : nullptr;
  if (writer) m_writers.emplace_back(format, writer);
  return writer;
}

}  // namespace publish
