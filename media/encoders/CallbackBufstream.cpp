/*
 * Provides a bufstream record whose entry points write into one memory buffer and hand each
 * confirmed run of bytes to a chunk functor before returning. A writer calls RequestSpace, fills
 * the space and then calls ConfirmBytes; WriteBytes does all of this for data that already exists.
 * The entry points share a BufstreamState through stream->state. Finish frees that state and
 * clears the pointer, after which the other calls answer with 0, null or -1, and Destroy also
 * deletes the record.
 */
#include "CallbackBufstream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "media/encoders/NavigationIndex.h"

namespace ryxds {

namespace {

constexpr std::size_t kMaxName = 2047;

// Between calls delivered equals used, since ConfirmBytes raises both by the same amount. Neither
// may pass bufferSize, or the unsigned subtraction in GetFreeSpace would wrap. byteTotal counts
// the current part, not the whole stream.
struct BufstreamState {
  std::uint8_t* buffer = nullptr;
  std::uint32_t bufferSize = 0;
  std::uint32_t used = 0;
  std::uint32_t delivered = 0;
  std::uint64_t byteTotal = 0;
  std::string name;
  std::string baseName;
  std::string extension;
  std::uint32_t partCounter = 0;
  std::uint8_t segmentFlag = 0;
  std::int32_t userValue = 0;
  std::unique_ptr<ChunkFunctor> chunkFunctor;
  std::unique_ptr<NavigationIndex> index;
  bool fixUpDisabled = false;
};

BufstreamState* State(bufstream* stream) {
  return static_cast<BufstreamState*>(stream->state);
}

// Counts only the room behind the used bytes. RequestSpace can still grant more, up to bufferSize,
// by starting over at the front.
std::uint32_t GetFreeSpace(bufstream* stream) {
  const BufstreamState* s = State(stream);
  return s ? s->bufferSize - s->used : 0;
}

// With a 1000-byte buffer and 900 used, a request for 100 gets offset 900, one for 200 restarts at
// offset 0 and one for 1001 gets null. Nothing is reserved until ConfirmBytes. A restart lets old
// bytes be overwritten, so the functor must copy what it wants to keep.
std::uint8_t* RequestSpace(bufstream* stream, std::uint32_t byteCount) {
  BufstreamState* s = State(stream);
  if (!s || byteCount > s->bufferSize) return nullptr;
  // The sum is taken in 64 bits because a 32-bit one could wrap and appear to fit.
  if (s->used + static_cast<std::uint64_t>(byteCount) <= s->bufferSize) return s->buffer + s->used;
  // Delivery is synchronous: everything before was handed on, so the buffer starts over.
  s->used = 0;
  s->delivered = 0;
  return s->buffer;
}

// byteCount may be less than was requested but never more. The segment flag is not cleared here,
// so it marks each further chunk until WriteBytes, StartNextPart or Finish resets it.
std::uint32_t ConfirmBytes(bufstream* stream, std::uint32_t byteCount) {
  BufstreamState* s = State(stream);
  if (!s) return 0;
  s->used += byteCount;
  s->byteTotal += byteCount;
  if (s->chunkFunctor && byteCount > 0) {
    tCallbackInfo chunk;
    chunk.data = s->buffer + s->delivered;
    chunk.byteCount = static_cast<std::int32_t>(byteCount);
    chunk.segmentFlag = s->segmentFlag;
    chunk.userValue = s->userValue;
    (*s->chunkFunctor)(chunk);
  }
  s->delivered += byteCount;
  return byteCount;
}

// The output opens no file: written bytes take the confirmed path, so they reach the functor too.
std::uint32_t WriteBytes(bufstream* stream, const std::uint8_t* data, std::uint32_t byteCount) {
  BufstreamState* s = State(stream);
  if (!s || (!data && byteCount > 0)) return 0;
  // Cleared before the bytes are confirmed, so they go out unmarked.
  s->segmentFlag = 0;
  std::uint8_t* room = RequestSpace(stream, byteCount);
  if (!room) return 0;
  if (byteCount > 0) std::memcpy(room, data, byteCount);
  return ConfirmBytes(stream, byteCount);
}

std::uint32_t GetChunkSize(bufstream* stream) {
  const BufstreamState* s = State(stream);
  return s ? s->bufferSize : 0;
}

int StartNextPart(bufstream* stream) {
  BufstreamState* s = State(stream);
  if (!s) return -1;
  s->segmentFlag = 0;
  // The name is split once, at its last dot: "out.264" gives "out" and ".264", and the first part
  // is then "out001.264". Without a dot the number goes at the end.
  if (s->partCounter == 0) {
    const std::size_t dot = s->name.rfind('.');
    s->baseName = dot == std::string::npos ? s->name : s->name.substr(0, dot);
    s->extension = dot == std::string::npos ? std::string() : s->name.substr(dot);
  }
  ++s->partCounter;
  const std::string partName = FormatPartName(s->baseName, s->extension, s->partCounter);
  s->byteTotal = 0;
  if (s->index) s->index->AddPart(partName);
  return 0;
}

// A second call keeps the existing index. Running out of memory leaves the stream working without
// one, and the exception does not reach the caller. Parts started before this call are not added.
void TurnIndexOn(BufstreamState* s) {
  if (s->index) return;
  try {
    s->index = std::make_unique<NavigationIndex>(s->name);
  } catch (const std::bad_alloc&) {
    s->index.reset();
  }
}

// Answers the ids it knows itself and passes the others to the index; without an index those
// return 0.
int HandleMessage(bufstream* stream, std::uint32_t value, std::uint32_t messageId, void* data,
                  std::uint32_t dataSize) {
  BufstreamState* s = State(stream);
  if (!s) return 0;
  switch (messageId) {
    case kBufstreamSegmentStart:
      s->segmentFlag = 1;
      return 0;
    case kBufstreamByteTotal:
      // Written only when the caller's field has exactly the size of the counter; otherwise it
      // stays untouched and the result is still 0.
      if (data && dataSize == 8) std::memcpy(data, &s->byteTotal, 8);
      return 0;
    case kBufstreamFlush:  // nothing is buffered towards a file
      return 0;
    case kBufstreamNextPart:
      StartNextPart(stream);
      return 0;
    case kBufstreamIndexOn:
      TurnIndexOn(s);
      return 0;
    case kBufstreamNoFixUp:
      s->fixUpDisabled = true;
      return 0;
    case kBufstreamZeroWord:
      if (data && dataSize == 4) std::memset(data, 0, 4);
      return 0;
    case kBufstreamName:
      // The terminator needs room too: a name of 10 characters requires a dataSize of at least 11.
      if (!data || s->name.size() >= dataSize) return -1;
      std::memcpy(data, s->name.c_str(), s->name.size() + 1);
      return 0;
    default:
      break;
  }
  int result = 0;
  if (s->index) s->index->HandleMessage(value, messageId, data, dataSize, &result);
  return result;
}

void Finish(bufstream* stream, int) {
  BufstreamState* s = State(stream);
  if (!s) return;
  s->segmentFlag = 0;
  // The index is fixed up while the state that owns it still exists. Clearing stream->state
  // afterwards keeps Destroy from finishing twice.
  if (s->index && !s->fixUpDisabled) s->index->FixUp();
  std::free(s->buffer);
  delete s;
  stream->state = nullptr;
}

void Destroy(bufstream* stream) {
  if (State(stream)) Finish(stream, 0);
  delete stream;
}

}  // namespace

std::string FormatPartName(const std::string& baseName, const std::string& extension, std::uint32_t number) {
  int digits = 3;
  // 999 keeps three digits, 1000 gets four and 12345 five. The limit reaches 10000000000 on the
  // last step, which 32 bits cannot hold.
  for (std::uint64_t limit = 1000; digits < 10 && number >= limit; limit *= 10) ++digits;
  char text[64];
  std::snprintf(text, sizeof text, "%0*u", digits, number);
  return baseName + text + extension;
}

bufstream* CreateCallbackBufstream(const char* name, std::uint32_t bufferSize, BufstreamErrorPrinter errorPrinter,
                                   const ChunkFunctor* chunkFunctor, std::int32_t userValue) {
  auto* state = new (std::nothrow) BufstreamState;
  if (!state) {
    if (errorPrinter) {
      char text[256];
      std::snprintf(text, sizeof text, "BUFSTRM:Unable to allocate %d bytes for bufstream object",
                    static_cast<int>(sizeof(BufstreamState)));
      errorPrinter(text);
    }
    return nullptr;
  }
  // malloc may return null for size 0, which the check below would take for a failure, so at least
  // one byte is requested.
  state->buffer = static_cast<std::uint8_t*>(std::malloc(bufferSize > 0 ? bufferSize : 1));
  auto* stream = new (std::nothrow) bufstream;
  if (!state->buffer || !stream) {
    // Either allocation may have failed; free and delete accept null, so one path covers both.
    std::free(state->buffer);
    delete state;
    delete stream;
    return nullptr;
  }
  state->bufferSize = bufferSize;
  state->name = name ? std::string(name).substr(0, kMaxName) : std::string();
  state->userValue = userValue;
  // The state owns the clone, so the caller's functor need not outlive this call.
  if (chunkFunctor) state->chunkFunctor.reset(chunkFunctor->Clone());
  stream->GetFreeSpace = GetFreeSpace;
  stream->RequestSpace = RequestSpace;
  stream->ConfirmBytes = ConfirmBytes;
  stream->WriteBytes = WriteBytes;
  stream->GetChunkSize = GetChunkSize;
  stream->HandleMessage = HandleMessage;
  stream->StartNextPart = StartNextPart;
  stream->Finish = Finish;
  stream->Destroy = Destroy;
  stream->state = state;
  return stream;
}

}  // namespace ryxds
