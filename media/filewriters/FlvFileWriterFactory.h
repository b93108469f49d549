#pragma once
// Makes the writers of FLV archive files.
#include "media/filewriters/IFileWriter.h"

class FlvFileWriterFactory final : public IFileWriterFactory {
 public:
  IFileWriter* CreateWriter() override;
};
