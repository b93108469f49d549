/*
 * Keeps a process-wide list of decoder kinds keyed by upper-cased fourcc, and forwards calls on a
 * handle to the handlers its decoder installed. DecoderCreate looks up the registration and runs
 * its create handler on a half-built handle, where the decoder can install handlers through the
 * setters at the end. After that DecoderInit must succeed before DecoderDecode will run, and a
 * successful DecoderReset demands a new init. DecoderDestroy ends the handle's life. Failures
 * travel as result codes, with kDecoderOk being zero.
 */
#include "codecs/vp6/DecoderRegistry.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

namespace vp6 {

namespace {

constexpr std::uint32_t kCreated = 1u << 0;
constexpr std::uint32_t kInputCurrent = 1u << 1;
constexpr std::uint32_t kInitialised = 1u << 8;

// Touched only while the codec sets itself up or releases, before and after any handle exists.
DecoderRegistration* gRegistrations = nullptr;

}  // namespace

// The private half of a handle: flags, offsets, input and description, next to the installed
// handlers. A handler stays null until installed, and each forwarding function decides what a null
// one means for its caller.
struct DecoderPrivate {
  std::uint32_t flags = 0;
  std::int32_t offsetX = 0, offsetY = 0;
  // Borrowed, not copied: the caller's data must outlive every use the decoder makes of it.
  const void* input = nullptr;
  StreamDescription description;
  std::uint32_t fourcc = 0;
  std::uint32_t inputSize = 0;
  DecoderHandler init = nullptr, reset = nullptr, destroy = nullptr;
  DecoderDataHandler data = nullptr;
  DecoderDecodeHandler decode = nullptr;
  DecoderControlHandler control = nullptr;
  DecoderGetHandler getOption = nullptr;
  DecoderSetHandler setOption = nullptr;
  DecoderGetHandler getOutputFormat = nullptr;
  DecoderSetHandler setOutputFormat = nullptr;
};

namespace {

// Returns zero just for a handle whose creation has finished. While the create handler is still
// running kCreated is not set, so functions that start with this check answer kDecoderNotReady.
int CheckHandle(const DecoderHandle* h) {
  if (!h) return kDecoderNull;
  if (!h->priv) return kDecoderNoPrivate;
  return (h->priv->flags & kCreated) ? kDecoderOk : kDecoderNotReady;
}

// Only the low 16 bits of the delta count, read as signed: offset 10 with delta 65535 gives 9.
std::int32_t AddSigned16(std::int32_t offset, int delta) { return offset + static_cast<std::int16_t>(delta); }

}  // namespace

// Raises each byte in place and keeps the byte order, so 0x32367076 becomes 0x32365056 and digits
// stay as they are. The cast to unsigned char is needed because toupper is undefined for negative
// values other than EOF.
std::uint32_t UppercaseFourcc(std::uint32_t fourcc) {
  std::uint32_t out = 0;
  for (int i = 3; i >= 0; --i) {
    const auto byte = static_cast<unsigned char>(fourcc >> (8 * i));
    out = (out << 8) | static_cast<std::uint32_t>(std::toupper(byte) & 0xff);
  }
  return out;
}

// The node found still belongs to the list and is valid until it is unregistered. When nothing
// matches, *node is left untouched.
int DecoderFindRegistration(std::uint32_t fourcc, DecoderRegistration** node) {
  const std::uint32_t key = UppercaseFourcc(fourcc);
  for (DecoderRegistration* n = gRegistrations; n; n = n->next) {
    if (n->fourcc == key) {
      if (node) *node = n;
      return kDecoderOk;
    }
  }
  return kDecoderNotRegistered;
}

// Returns a result code, not a truth value: registered is kDecoderOk, which is zero.
int DecoderIsRegistered(std::uint32_t fourcc) { return DecoderFindRegistration(fourcc, nullptr); }

int DecoderRegister(DecoderCreateHandler create, DecoderFormatListHandler formats, std::uint32_t fourcc,
                    std::uint32_t version) {
  if (!InterfaceVersionAccepted(version)) return kDecoderBadVersion;
  // Keys are compared in upper case, so codes that differ just in letter case count as the same
  // decoder.
  if (DecoderIsRegistered(fourcc) == kDecoderOk) return kDecoderAlreadyRegistered;
  auto* node = new (std::nothrow) DecoderRegistration{UppercaseFourcc(fourcc), create, formats, nullptr};
  if (!node) return kDecoderNoMemory;
  // Walking the links rather than the nodes makes an empty list need no special case; new entries
  // go to the end.
  DecoderRegistration** tail = &gRegistrations;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return kDecoderOk;
}

// Removes the node from the list and frees it. Handles already created keep working from their own
// handlers, since they hold no pointer to the node.
int DecoderUnregister(std::uint32_t fourcc, std::uint32_t version) {
  if (!InterfaceVersionAccepted(version)) return kDecoderBadVersion;
  const std::uint32_t key = UppercaseFourcc(fourcc);
  for (DecoderRegistration** link = &gRegistrations; *link; link = &(*link)->next) {
    if ((*link)->fourcc == key) {
      DecoderRegistration* node = *link;
      *link = node->next;
      delete node;
      return kDecoderOk;
    }
  }
  return kDecoderNotRegistered;
}

// Asks the format handler twice, first for the size in bytes and then for the list itself, and
// searches that list for the format.
int DecoderSupportsFormat(const StreamDescription* description, std::uint32_t format, std::uint32_t version) {
  if (!InterfaceVersionAccepted(version)) return kDecoderBadVersion;
  if (!description) return kDecoderUnsupported;
  DecoderRegistration* node = nullptr;
  if (DecoderFindRegistration(description->fourcc, &node) != kDecoderOk) return kDecoderNotRegistered;
  if (!node->formats) return kDecoderUnsupported;
  std::uint32_t size = 0;
  if (const int rc = node->formats(description, nullptr, &size)) return rc;
  // A reported size of 12 gives 4 entries. They start zeroed, so a handler that writes no more
  // than it reported leaves a terminator behind.
  const std::size_t count = size / 4 + 1;  // room for the terminator whatever the handler reports
  std::unique_ptr<std::uint32_t[]> list(new (std::nothrow) std::uint32_t[count]());
  if (!list) return kDecoderNoMemory;
  if (const int rc = node->formats(description, list.get(), &size)) return rc;
  // The search stops at the first zero entry or the end of the array, so format 0 is never
  // reported as supported.
  for (std::size_t i = 0; i < count && list[i]; ++i) {
    if (list[i] == format) return kDecoderOk;
  }
  return kDecoderUnsupported;
}

// Until the very end the two unique_ptrs own the handle and its private half, so an early return
// frees both and leaves *out null. The destroy handler is not called on these paths: a create
// handler that returns null must release its own resources first.
int DecoderCreate(DecoderHandle** out, std::uint32_t fourcc, std::uint32_t version) {
  if (!out) return kDecoderNull;
  *out = nullptr;
  if (!InterfaceVersionAccepted(version)) return kDecoderBadVersion;
  if (!gRegistrations) return kDecoderNotRegistered;
  std::unique_ptr<DecoderHandle> h(new (std::nothrow) DecoderHandle{});
  if (!h) return kDecoderNoMemory;
  h->version = version;
  std::unique_ptr<DecoderPrivate> priv(new (std::nothrow) DecoderPrivate{});
  if (!priv) return kDecoderNoMemory;
  // Linked before the create handler runs, because the handler setters write through h->priv.
  h->priv = priv.get();
  DecoderRegistration* node = nullptr;
  if (DecoderFindRegistration(fourcc, &node) != kDecoderOk) return kDecoderNotRegistered;
  // A missing create handler and one that returns null are both reported as kDecoderNoMemory.
  void* state = node->create ? node->create(h.get()) : nullptr;
  if (!state) return kDecoderNoMemory;
  h->state = state;
  priv->fourcc = UppercaseFourcc(fourcc);
  // Set last, once the state exists, as this is what opens the handle to the checked functions.
  priv->flags |= kCreated;
  // From here the handle owns its private half through the raw pointer, and DecoderDestroy deletes
  // both.
  priv.release();
  *out = h.release();
  return kDecoderOk;
}

// Input and description are stored before the handler runs so that it can read them, and they stay
// stored if it fails. A null description keeps the previous one; the input size is not changed
// here.
int DecoderInit(DecoderHandle* h, const void* input, const StreamDescription* description) {
  if (const int rc = CheckHandle(h)) return rc;
  DecoderPrivate& p = *h->priv;
  if (!p.init) return kDecoderUnsupported;
  p.input = input;
  if (description) p.description = *description;
  const int rc = p.init(h);
  if (rc == kDecoderOk) p.flags |= kInitialised;
  return rc;
}

// Null data, or a decoder without a data handler, just records the input and succeeds.
int DecoderSetInput(DecoderHandle* h, const void* data, std::uint32_t size) {
  if (const int rc = CheckHandle(h)) return rc;
  DecoderPrivate& p = *h->priv;
  p.input = data;
  p.inputSize = size;
  p.flags &= ~kInputCurrent;
  return data && p.data ? p.data(h) : kDecoderOk;
}

// Any `accumulate` value other than 1 clears the old offset first, so the deltas become the new
// offset.
int DecoderSetOffset(DecoderHandle* h, int accumulate, int dx, int dy) {
  if (const int rc = CheckHandle(h)) return rc;
  DecoderPrivate& p = *h->priv;
  if (accumulate != 1) p.offsetX = p.offsetY = 0;
  p.offsetX = AddSigned16(p.offsetX, dx);
  p.offsetY = AddSigned16(p.offsetY, dy);
  return kDecoderOk;
}

// Each output pointer may be null when the caller does not need that value.
int DecoderGetGeometry(DecoderHandle* h, std::int32_t* x, std::int32_t* y, std::int32_t* width, std::int32_t* height) {
  if (const int rc = CheckHandle(h)) return rc;
  const DecoderPrivate& p = *h->priv;
  if (x) *x = p.offsetX;
  if (y) *y = p.offsetY;
  if (width) *width = p.description.width;
  if (height) *height = p.description.height;
  return kDecoderOk;
}

int DecoderDecode(DecoderHandle* h, PictureRecord* destination, int stream) {
  if (const int rc = CheckHandle(h)) return rc;
  const DecoderPrivate& p = *h->priv;
  // Both a successful init and an installed decode handler are required; lacking either gives the
  // same code.
  if (!(p.flags & kInitialised) || !p.decode) return kDecoderNotReady;
  return p.decode(h, destination, stream);
}

// A missing control handler gives kDecoderNull; otherwise the call reports success, with no result
// taken from the handler.
int DecoderControl(DecoderHandle* h, int id, std::intptr_t value) {
  if (const int rc = CheckHandle(h)) return rc;
  if (!h->priv->control) return kDecoderNull;
  h->priv->control(h, id, value);
  return kDecoderOk;
}

int DecoderSetOutputFormat(DecoderHandle* h, std::int32_t format) {
  if (const int rc = CheckHandle(h)) return rc;
  if (!h->priv->setOutputFormat) return kDecoderUnsupported;
  return h->priv->setOutputFormat(h, format);
}

int DecoderReset(DecoderHandle* h) {
  if (const int rc = CheckHandle(h)) return rc;
  DecoderPrivate& p = *h->priv;
  if (!p.reset) return kDecoderUnsupported;
  const int rc = p.reset(h);
  // Decoding is refused from here until DecoderInit succeeds again. A failed reset leaves the
  // handle initialised.
  if (rc == kDecoderOk) p.flags &= ~kInitialised;
  return rc;
}

// The destroy handler runs first, while the state and private half are still reachable. It has to
// free h->state itself, since just the handle and its private half are deleted here.
int DecoderDestroy(DecoderHandle* h) {
  if (const int rc = CheckHandle(h)) return rc;
  if (h->priv->destroy) h->priv->destroy(h);
  delete h->priv;
  delete h;
  return kDecoderOk;
}

// These four getters accept a null handle and skip the kCreated check, so they also work while the
// create handler is running.
void* DecoderGetState(const DecoderHandle* h) { return h ? h->state : nullptr; }
const void* DecoderGetInputData(const DecoderHandle* h) { return h && h->priv ? h->priv->input : nullptr; }
std::uint32_t DecoderGetInputSize(const DecoderHandle* h) { return h && h->priv ? h->priv->inputSize : 0; }
const StreamDescription* DecoderGetDescription(const DecoderHandle* h) {
  return h && h->priv ? &h->priv->description : nullptr;
}

// The setters need a non-null handle with its private half in place. They do not look at kCreated,
// which lets a create handler use them; passing null removes a handler.
int DecoderSetInitHandler(DecoderHandle* h, DecoderHandler f) { return h->priv->init = f, kDecoderOk; }
int DecoderSetResetHandler(DecoderHandle* h, DecoderHandler f) { return h->priv->reset = f, kDecoderOk; }
int DecoderSetDestroyHandler(DecoderHandle* h, DecoderHandler f) { return h->priv->destroy = f, kDecoderOk; }
int DecoderSetDataHandler(DecoderHandle* h, DecoderDataHandler f) { return h->priv->data = f, kDecoderOk; }
int DecoderSetDecodeHandler(DecoderHandle* h, DecoderDecodeHandler f) { return h->priv->decode = f, kDecoderOk; }
int DecoderSetControlHandler(DecoderHandle* h, DecoderControlHandler f) { return h->priv->control = f, kDecoderOk; }
int DecoderSetOptionHandlers(DecoderHandle* h, DecoderGetHandler get, DecoderSetHandler set) {
  h->priv->getOption = get;
  h->priv->setOption = set;
  return kDecoderOk;
}
int DecoderSetFormatHandlers(DecoderHandle* h, DecoderGetHandler get, DecoderSetHandler set) {
  h->priv->getOutputFormat = get;
  h->priv->setOutputFormat = set;
  return kDecoderOk;
}

}  // namespace vp6
