/*
 * Declares a C-style interface for pluggable stream decoders: an implementation is entered under a
 * FourCC as a create function plus a format-list function, and callers drive it through a
 * DecoderHandle. The handler types other than the format list take that handle, so an
 * implementation gets back to its own data and to the stream's input through it. Handlers are
 * installed by setters that need a handle, so one has to exist before they can be called. Status
 * codes are 0 for success and distinct negative values otherwise.
 */
#pragma once
// Decoder implementations registered under a FourCC, and the handles callers drive them through.

#include <cstdint>

#include "codecs/vp6/PictureRecord.h"

namespace vp6 {

// The failure codes have gaps between them, so compare against the names and don't use them as
// table indices.
inline constexpr int kDecoderOk = 0;
inline constexpr int kDecoderNotReady = -2;
inline constexpr int kDecoderNull = -3;
inline constexpr int kDecoderNoMemory = -5;
inline constexpr int kDecoderBadVersion = -9;
inline constexpr int kDecoderUnsupported = -10;
inline constexpr int kDecoderNoPrivate = -12;
inline constexpr int kDecoderNotRegistered = -13;
inline constexpr int kDecoderAlreadyRegistered = -14;

inline constexpr std::uint32_t kDecoderInterfaceVersion = 0x06000104;

struct StreamDescription {
  std::uint32_t fourcc = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitCount = 0;
};

// Declared ahead of its definition because the handler types below take pointers to it.
struct DecoderHandle;
using DecoderCreateHandler = void* (*)(DecoderHandle*);
using DecoderHandler = int (*)(DecoderHandle*);
using DecoderDataHandler = int (*)(DecoderHandle*);
using DecoderDecodeHandler = int (*)(DecoderHandle*, PictureRecord*, int stream);
using DecoderControlHandler = int (*)(DecoderHandle*, int id, std::intptr_t value);
using DecoderGetHandler = int (*)(DecoderHandle*, std::int32_t* out);
using DecoderSetHandler = int (*)(DecoderHandle*, std::int32_t value);
// Fills buffer (when given) with a zero-terminated list of 32-bit format codes; size is the list's
// size in bytes, in and out.
using DecoderFormatListHandler = int (*)(const StreamDescription*, std::uint32_t* buffer, std::uint32_t* size);

// A node of a singly linked list, chained through next; a null next ends the chain.
struct DecoderRegistration {
  std::uint32_t fourcc = 0;
  DecoderCreateHandler create = nullptr;
  DecoderFormatListHandler formats = nullptr;
  DecoderRegistration* next = nullptr;
};

// Left incomplete here: including code can pass the pointer along but can't read or size the
// record, so its layout can change without touching callers.
struct DecoderPrivate;

// state is an untyped pointer, so whoever reads it must cast it back to the type that was stored.
// The struct has no destructor, so deleting a handle by itself frees neither priv nor state.
struct DecoderHandle {
  std::uint32_t version = 0;
  DecoderPrivate* priv = nullptr;
  void* state = nullptr;
};

std::uint32_t UppercaseFourcc(std::uint32_t fourcc);

// fourcc and version have the same type, so swapping them compiles silently; here and in
// DecoderCreate the FourCC comes first.
int DecoderRegister(DecoderCreateHandler create, DecoderFormatListHandler formats, std::uint32_t fourcc,
                    std::uint32_t version);
int DecoderUnregister(std::uint32_t fourcc, std::uint32_t version);
int DecoderIsRegistered(std::uint32_t fourcc);
int DecoderFindRegistration(std::uint32_t fourcc, DecoderRegistration** node);
int DecoderSupportsFormat(const StreamDescription* description, std::uint32_t format, std::uint32_t version);

int DecoderCreate(DecoderHandle** handle, std::uint32_t fourcc, std::uint32_t version);
int DecoderInit(DecoderHandle* handle, const void* input, const StreamDescription* description);
int DecoderSetInput(DecoderHandle* handle, const void* data, std::uint32_t size);
int DecoderSetOffset(DecoderHandle* handle, int accumulate, int dx, int dy);
int DecoderGetGeometry(DecoderHandle* handle, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                       std::int32_t* height);
int DecoderDecode(DecoderHandle* handle, PictureRecord* destination, int stream);
int DecoderControl(DecoderHandle* handle, int id, std::intptr_t value);
int DecoderSetOutputFormat(DecoderHandle* handle, std::int32_t format);
int DecoderReset(DecoderHandle* handle);
int DecoderDestroy(DecoderHandle* handle);

void* DecoderGetState(const DecoderHandle* handle);
const void* DecoderGetInputData(const DecoderHandle* handle);
std::uint32_t DecoderGetInputSize(const DecoderHandle* handle);
const StreamDescription* DecoderGetDescription(const DecoderHandle* handle);

int DecoderSetInitHandler(DecoderHandle* handle, DecoderHandler handler);
int DecoderSetResetHandler(DecoderHandle* handle, DecoderHandler handler);
int DecoderSetDestroyHandler(DecoderHandle* handle, DecoderHandler handler);
int DecoderSetDataHandler(DecoderHandle* handle, DecoderDataHandler handler);
int DecoderSetDecodeHandler(DecoderHandle* handle, DecoderDecodeHandler handler);
int DecoderSetControlHandler(DecoderHandle* handle, DecoderControlHandler handler);
// This setter and the format one below take identical handler types, so the compiler can't tell
// when a pair is passed to the wrong one.
int DecoderSetOptionHandlers(DecoderHandle* handle, DecoderGetHandler get, DecoderSetHandler set);
int DecoderSetFormatHandlers(DecoderHandle* handle, DecoderGetHandler get, DecoderSetHandler set);

}  // namespace vp6
