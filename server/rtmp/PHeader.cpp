/*
 * Writes a chunk header's fields to the info log as one multi-line entry; the arguments must stay
 * in the order of the format's labels.
 */
#include "PHeader.h"

#include "NWMP/NWLogFunctions.h"

namespace RTMP {

void PHeader::Dump() const
{
    NW::nw_log_info(__FILE__, __LINE__, "RTMP::PHeader::Dump",
                    "Channel id  [%d]\nData size   [%d]\nData type   [%d]\nStream id   [%d]\nTimestamp   [%d]\n"
                    "Chunk Type  [%d]\nFinish size [%d]\nChunk Size  [%d]\n",
                    channel, length, type, streamId, timestamp, chunkType, finishedSize, chunkSize);
}

} // namespace RTMP
