#pragma once
// Readers of the VP6 syntax written from the decoder's side, for round trips of the writers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/vp6/ProbabilityModels.h"
#include "codecs/vp6/TokenRecord.h"

namespace vp6::test {

class TestBoolDecoder {
 public:
  TestBoolDecoder(const std::uint8_t* data, std::size_t size);
  int Read(int probability);
  std::uint32_t ReadLiteral(int bits);
  // A 7-bit update value: doubled, 0 standing for 1.
  std::uint8_t ReadProbability();
  int reads() const { return reads_; }

 private:
  std::uint8_t NextByte();

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 4;
  std::uint32_t range_ = 255;
  std::uint32_t value_ = 0;
  int count_ = 8;
  int reads_ = 0;
};

class TestBitReader {
 public:
  TestBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t Read(int bits);

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t bit_ = 0;
};

// One boolean-coded token at scan index (0 the DC); returns the token with its extra word as the
// writer's record holds it, and advances index past a zero run.
TokenRecord ReadTokenBool(TestBoolDecoder& d, const std::uint8_t* nodes0to4, const std::uint8_t* nodes5to10,
                          const std::uint8_t* run, int& index, bool afterZero);
int ReadVectorComponent(TestBoolDecoder& d, const VectorModel& model, int component);
int ReadMacroblockMode(TestBoolDecoder& d, const ModeModel& model, int previousMode, int context);
int ReadModeModelDelta(TestBoolDecoder& d);
void ReadModeModelUpdates(TestBoolDecoder& d, ModeModel& model);
void ReadVectorModelUpdates(TestBoolDecoder& d, VectorModel& model);
void ReadCoefficientModelUpdates(TestBoolDecoder& d, CoefficientModel& model, bool keyFrame);

struct ParsedHeader {
  bool keyFrame = false;
  int quantizerIndex = 0;
  bool separate = false;
  int version = 0, profile = 0;
  int secondPartitionOffset = 0;
  std::size_t firstPartitionStart = 0;
  int codedRows = 0, codedColumns = 0, displayRows = 0, displayColumns = 0, scalingMode = 0;
  bool goldenRefresh = false;
  int edgeFilter = 0;
  bool filterInfoPresent = false;
  int filterMode = 0, varianceThreshold = 0, vectorLengthCode = 0, filterSelection = 0;
  bool huffman = false;
};

// Parses the raw header and the first-partition header fields; version and profile of inter
// frames come from the previous key frame (pass them in). Leaves the decoder after the header.
ParsedHeader ParseFrameHeader(const std::vector<std::uint8_t>& frame, std::unique_ptr<TestBoolDecoder>& decoder,
                              int version, int profile);

}  // namespace vp6::test
