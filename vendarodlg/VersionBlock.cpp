/*
 * Answers version queries from a block the program may or may not link in, found through a weak
 * symbol so that both kinds link. String queries go through the block's address, and a null
 * address gives empty text.
 */
#include "vendarodlg/VersionBlock.h"

// Defined by the program itself; unresolved (null) in a program without a version block.
extern const ProgramVersionBlock lvProgramVersionBlock __attribute__((weak));

const ProgramVersionBlock* ReadVersionBlock() { return &lvProgramVersionBlock; }

std::u16string ReadVersionString(const std::u16string& name) {
  const ProgramVersionBlock* block = ReadVersionBlock();
  if (block == nullptr) return std::u16string();
  if (name == u"FileDescription") return block->fileDescription;
  if (name == u"LegalCopyright") return block->legalCopyright;
  if (name == u"ProductVersion") return block->productVersion;
  if (name == u"FileVersion") {
    // The four numbers joined by dots: {3, 1, 0, 8703} gives 3.1.0.8703.
    std::u16string text;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) text += u'.';
      for (char c : std::to_string(block->fileVersion[i])) text += static_cast<char16_t>(c);
    }
    return text;
  }
  return std::u16string();
}
