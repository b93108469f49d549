/*
 * Turns a file of ISO boxes into a flat list in which a parent comes before its children, and
 * keeps the first error, which ends the walk. The finders then work on that list: they search it
 * by type, pick out its top level, or read sample runs by taking a box's offset back to the file's
 * bytes. A caller must therefore pass the same bytes that were walked.
 */
#include "media/filewriters/tests/support/IsoBoxWalker.h"

#include <fstream>
#include <iterator>
#include <map>

namespace lvtest {

namespace {

// Bytes before the children of the container types.
const std::map<std::string, uint64_t>& ChildOffsets() {
  static const std::map<std::string, uint64_t> offsets = {
      {"moov", 8}, {"trak", 8}, {"mdia", 8}, {"minf", 8}, {"dinf", 8}, {"stbl", 8}, {"mvex", 8},
      {"udta", 8}, {"moof", 8}, {"traf", 8}, {"ilst", 8}, {"meta", 12}, {"stsd", 16}, {"dref", 16},
      {"avc1", 86}, {"VP6F", 86}, {"H263", 86}, {"mp4a", 36}, {".mp3", 36}, {"nmos", 36}, {"spex", 36},
      {"amf0", 16}};
  return offsets;
}

uint64_t Read(const std::vector<uint8_t>& file, uint64_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | file[at + i];
  return value;
}

void Walk(const std::vector<uint8_t>& file, uint64_t begin, uint64_t end, int depth, const bool inItems,
          IsoBoxWalk* walk) {
  // An error at any depth ends the loops of all levels, as they share the walk; the boxes found
  // until then stay listed.
  for (uint64_t at = begin; at < end && walk->error.empty();) {
    if (end - at < 8) {
      walk->error = "a box header overruns its parent at " + std::to_string(at);
      return;
    }
    uint64_t size = Read(file, at, 4);
    std::string type(file.begin() + long(at + 4), file.begin() + long(at + 8));
    if (size == 1) {
      if (end - at < 16) {
        walk->error = "a 64-bit size overruns its parent at " + std::to_string(at);
        return;
      }
      size = Read(file, at + 8, 8);
    }
    // Compared with the room left, not added to the offset, so a huge 64-bit size can't wrap
    // round. A size of 0, which the format allows for a last box running to the end, is an error
    // here.
    if (size < 8 || size > end - at) {
      walk->error = "box '" + type + "' of size " + std::to_string(size) + " overruns its parent at " + std::to_string(at);
      return;
    }
    walk->boxes.push_back({type, at, size, depth});
    const auto child = ChildOffsets().find(type);
    // Tag items (any type inside "ilst" but its reserve) hold their "data" box.
    const bool items = inItems && type != "skip";
    if (child != ChildOffsets().end() || items)
      Walk(file, at + (items ? 8 : child->second), at + size, depth + 1, type == "ilst", walk);
    at += size;
  }
}

}  // namespace

IsoBoxWalk WalkIsoBoxes(const std::vector<uint8_t>& file) {
  IsoBoxWalk walk;
  Walk(file, 0, file.size(), 0, false, &walk);
  return walk;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

const IsoBox* FindBox(const IsoBoxWalk& walk, const std::string& type, std::size_t from) {
  for (std::size_t i = from; i < walk.boxes.size(); ++i)
    if (walk.boxes[i].type == type) return &walk.boxes[i];
  return nullptr;
}

std::vector<TrackRun> ReadTrackRuns(const std::vector<uint8_t>& file, const IsoBoxWalk& walk) {
  std::vector<TrackRun> runs;
  int fragment = -1;
  uint32_t trackId = 0;
  uint32_t index = 0;
  for (const IsoBox& box : walk.boxes) {
    if (box.type == "moof") ++fragment;
    if (box.type == "tfhd") {
      trackId = uint32_t(Read(file, box.offset + 12, 4));
      // Offset 24 holds the description index when an 8-byte base offset follows the track number,
      // which this reading takes for granted.
      index = uint32_t(Read(file, box.offset + 24, 4));
    }
    if (box.type != "trun") continue;
    TrackRun run{fragment, trackId, index, uint32_t(Read(file, box.offset + 8, 4)) & 0xFFFFFF, {}};
    const uint64_t count = Read(file, box.offset + 12, 4);
    // Samples start behind size, type, flags, count and a 4-byte data offset.
    uint64_t at = box.offset + 20;
    for (uint64_t i = 0; i < count; ++i) {
      TrackRun::Sample sample{};
      uint32_t* fields[] = {&sample.duration, &sample.size, &sample.flags, &sample.compositionOffset};
      for (int field = 0; field < 4; ++field) {
        // Bits 0x100, 0x200, 0x400 and 0x800 tell which of the four fields a sample carries, in
        // this order. With flags 0x301 a sample takes 8 bytes, and the other two fields stay 0.
        if (!(run.flags & (0x100u << field))) continue;
        *fields[field] = uint32_t(Read(file, at, 4));
        at += 4;
      }
      run.samples.push_back(sample);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

std::vector<std::string> TopLevelTypes(const IsoBoxWalk& walk) {
  std::vector<std::string> types;
  for (const IsoBox& box : walk.boxes)
    if (box.depth == 0) types.push_back(box.type);
  return types;
}

}  // namespace lvtest
