#pragma once
// Makes the writers of F4V archive files.
#include "media/filewriters/IFileWriter.h"

class F4vFileWriterFactory final : public IFileWriterFactory {
 public:
  IFileWriter* CreateWriter() override;
};
