/*
 * Allocates FLV writers without throwing: a failed allocation gives null.
 */
#include "media/filewriters/FlvFileWriterFactory.h"

#include <new>

#include "media/filewriters/FlvFileWriter.h"

IFileWriter* FlvFileWriterFactory::CreateWriter() { return new (std::nothrow) FlvFileWriter; }
