/*
 * Allocates F4V writers without throwing: a failed allocation gives null.
 */
#include "media/filewriters/F4vFileWriterFactory.h"

#include <new>

#include "media/filewriters/F4vFileWriter.h"

IFileWriter* F4vFileWriterFactory::CreateWriter() { return new (std::nothrow) F4vFileWriter; }
