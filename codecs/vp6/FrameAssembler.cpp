/*
 * Builds one compressed frame in encoder.output: raw header bits, room for a partition offset when
 * it is needed, then the bool-coded first partition with the frame header and model updates. With
 * separate partitions the second one grows in a buffer of its own, because its place depends on
 * the first one's final length; it is copied behind the first and the offset is filled in last.
 * frameBits is zeroed at the start and set only once the whole frame has fitted, so a false return
 * leaves it at 0.
 */
#include "codecs/vp6/FrameAssembler.h"

#include <cstring>

#include "codecs/vp6/FrameHeaderWriter.h"
#include "codecs/vp6/FrameTokenWriter.h"
#include "codecs/vp6/HuffmanTokenWriter.h"
#include "codecs/vp6/ModeModelUpdate.h"
#include "codecs/vp6/VectorModelUpdate.h"

namespace vp6 {
namespace {

// Byte 0, and byte 1 on key frames; returns their length.
std::size_t WriteRawHeader(BitstreamEncoder& encoder, bool separate) {
  // The fields add up to whole bytes, 1+6+1 = 8 bits on inter frames and 8 more on key frames, so
  // the returned length is exactly where the next field starts.
  const FrameHeaderFields& h = encoder.header;
  BitWriter raw;
  BitWriterStart(raw, encoder.output, encoder.outputCapacity);
  BitWriterPut(raw, h.keyFrame ? 0 : 1, 1);
  BitWriterPut(raw, static_cast<std::uint32_t>(h.quantizerIndex), 6);
  BitWriterPut(raw, separate, 1);
  if (h.keyFrame) {
    BitWriterPut(raw, static_cast<std::uint32_t>(h.version), 5);
    BitWriterPut(raw, static_cast<std::uint32_t>(h.profile), 2);
    BitWriterPut(raw, 0, 1);  // not interlaced
  }
  BitWriterFlush(raw);
  return raw.length;
}

void UseHuffmanCounts(TokenStatistics& s) {
  std::memcpy(s.dc, s.dcRunStarts, sizeof s.dc);
  std::memcpy(s.ac, s.acRunStarts, sizeof s.ac);
}

}  // namespace

bool AssembleFrameBitstream(BitstreamEncoder& encoder) {
  const FrameHeaderFields& h = encoder.header;
  encoder.frameBits = 0;
  const bool separate = UsesSeparatePartitions(h);
  const std::size_t offsetField = WriteRawHeader(encoder, separate);
  const std::size_t firstStart = offsetField + (separate ? 2 : 0);
  // This test must precede the subtraction below, which is unsigned and would wrap to a huge
  // capacity.
  if (encoder.outputCapacity < firstStart) return false;
  BoolEncoderStart(encoder.first, encoder.output + firstStart, encoder.outputCapacity - firstStart);
  if (separate) {
    encoder.secondPartition.resize(encoder.outputCapacity);
    if (h.huffmanTokens)
      BitWriterStart(encoder.huffman, encoder.secondPartition.data(), encoder.secondPartition.size());
    else
      BoolEncoderStart(encoder.second, encoder.secondPartition.data(), encoder.secondPartition.size());
  }
  if (h.huffmanTokens) UseHuffmanCounts(encoder.tokenStatistics);

  WriteFrameHeader(encoder);
  // A decoder starts every inter frame's modes after mode 0.
  encoder.previousMode = 0;
  if (!h.keyFrame) {
    UpdateModeModels(encoder);
    if (h.errorResilient)
      WriteVectorModelRefresh(encoder);
    else
      WriteVectorModelUpdates(encoder);
  }
  if (!(h.huffmanTokens ? WriteHuffmanCoefficients(encoder) : WriteFrameTokens(encoder))) return false;

  BoolEncoderFlush(encoder.first);
  if (encoder.first.overflow) return false;
  const std::size_t firstLength = encoder.first.position;
  if (!separate) {
    encoder.frameBits = static_cast<std::uint32_t>((firstStart + firstLength) * 8);
    return true;
  }
  // Inter frames leave one unused byte before the second partition.
  const std::size_t offset = firstLength + 4;
  std::size_t secondLength;
  if (h.huffmanTokens) {
    BitWriterFlush(encoder.huffman);
    if (encoder.huffman.overflow) return false;
    secondLength = encoder.huffman.length;
  } else {
    BoolEncoderFlush(encoder.second);
    if (encoder.second.overflow) return false;
    secondLength = encoder.second.position;
  }
  // The offset counts from the start of the frame. A key frame's first partition starts at byte 4,
  // so 1000 bytes of it give offset 1004, stored as 3 and 236, with no gap to clear.
  if (offset > 0xFFFF || offset + secondLength > encoder.outputCapacity) return false;
  encoder.output[offsetField] = static_cast<std::uint8_t>(offset >> 8);
  encoder.output[offsetField + 1] = static_cast<std::uint8_t>(offset);
  std::memset(encoder.output + firstStart + firstLength, 0, offset - firstStart - firstLength);
  std::memcpy(encoder.output + offset, encoder.secondPartition.data(), secondLength);
  encoder.frameBits = static_cast<std::uint32_t>((offset + secondLength) * 8);
  return true;
}

}  // namespace vp6
