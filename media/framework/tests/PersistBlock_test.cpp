/*
 * Checks that PersistBlock stores settings as one block of fixed size through a COM stream. The
 * fixture supplies two callbacks, one that writes its fields into the block and one that reads
 * them back, and the tests drive Save and Load against a stream in memory. The dirty flag ties the
 * calls together: loading sets it, and a successful save clears it when asked to.
 */
#include "media/framework/PersistBlock.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/framework/testsupport/MemoryStream.h"

namespace ryxcommon::DS {
namespace {

using lvtest::MemoryStream;

// Two little-endian 16-bit settings, laid out field by field.
class PersistBlockTest : public ::testing::Test {
 protected:
  WORD width = 0x0102, height = 0x0304;
  // The 4 is the block size in bytes and has to match what both callbacks touch. The low byte goes
  // first, so 0x0102 is stored as 02 01.
  PersistBlock block{4,
                     [this](BYTE* out) {
                       out[0] = width & 0xFF, out[1] = width >> 8, out[2] = height & 0xFF, out[3] = height >> 8;
                     },
                     [this](const BYTE* in) {
                       width = static_cast<WORD>(in[0] | in[1] << 8);
                       height = static_cast<WORD>(in[2] | in[3] << 8);
                     }};
};

TEST_F(PersistBlockTest, SavesAndLoadsTheBlock) {
  MemoryStream stream;
  EXPECT_EQ(block.IsDirty(), S_FALSE);
  ASSERT_EQ(block.Save(&stream, TRUE), S_OK);
  EXPECT_EQ(stream.Bytes(), (std::vector<BYTE>{0x02, 0x01, 0x04, 0x03}));

  MemoryStream saved({0x10, 0x00, 0x20, 0x00});
  ASSERT_EQ(block.Load(&saved), S_OK);
  EXPECT_EQ(width, 0x10);
  EXPECT_EQ(height, 0x20);
  EXPECT_EQ(block.IsDirty(), S_OK);
  // Saving with FALSE writes the bytes but leaves the flag set, as for a copy saved elsewhere.
  ASSERT_EQ(block.Save(&stream, FALSE), S_OK);
  EXPECT_EQ(block.IsDirty(), S_OK);
  ASSERT_EQ(block.Save(&stream, TRUE), S_OK);
  EXPECT_EQ(block.IsDirty(), S_FALSE);

  ULARGE_INTEGER size{};
  ASSERT_EQ(block.GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 4u);
}

TEST_F(PersistBlockTest, AShortStreamLeavesTheSettingsAlone) {
  MemoryStream shortStream({0x10, 0x00});
  // Two of the four bytes are there. The outcome is S_FALSE, not an error, and neither field
  // changes, not even width, whose bytes did arrive.
  EXPECT_EQ(block.Load(&shortStream), S_FALSE);
  EXPECT_EQ(width, 0x0102);
  EXPECT_EQ(height, 0x0304);
}

TEST_F(PersistBlockTest, AFailedWriteKeepsTheDirtyFlag) {
  block.SetDirty(true);
  MemoryStream stream;
  stream.FailWrites(E_FAIL);
  EXPECT_EQ(block.Save(&stream, TRUE), E_FAIL);
  EXPECT_EQ(block.IsDirty(), S_OK);
}

TEST_F(PersistBlockTest, NullArgumentsAreRefused) {
  EXPECT_EQ(block.Load(nullptr), E_POINTER);
  EXPECT_EQ(block.Save(nullptr, TRUE), E_POINTER);
  EXPECT_EQ(block.GetSizeMax(nullptr), E_POINTER);
}

}  // namespace
}  // namespace ryxcommon::DS
