/*
 * Keeps the local copy of one shared object and exchanges its changes with the server. Outgoing
 * calls build a message of header and events and pass it to the sender; incoming messages go
 * through apply, which walks their events, updates the properties and then informs the sink. A
 * local change waits in kAwaitingConfirmation until the server confirms it or overrides it with a
 * value of its own. Events are ignored until the server has accepted the use request that connect
 * sends. The property list is guarded by m_lock, which is released before the sender or the sink
 * is called.
 */
#include "publish/rtmpclient/TCSharedState.h"

#include <algorithm>
#include <cstring>

#include "publish/rtmpclient/AmfArchive.h"

namespace rtmpclient {
namespace {

constexpr uint8_t kAmfString = 2;
constexpr uint8_t kAmfNull = 5;

// Numbers go out high byte first: 300 becomes 01 2C here and 00 00 01 2C in PutU32.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The length prefix has 16 bits, so a text must not exceed 65535 bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  PutU16(out, uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The explicit size lets a reader step over event types it does not know. An event without data
// takes five bytes.
void PutEvent(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& data) {
  out.push_back(type);
  PutU32(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// A text of a 2-byte length at *at; false when it runs past end.
bool TakeText(const uint8_t*& at, const uint8_t* end, std::string& text) {
  if (end - at < 2) return false;
  const uint32_t size = uint32_t(at[0]) << 8 | at[1];
  // Compares with the bytes left instead of moving the pointer first, so a large length cannot
  // carry it past end. On failure at stays where it was.
  if (uint32_t(end - at - 2) < size) return false;
  text.assign(reinterpret_cast<const char*>(at + 2), size);
  at += 2 + size;
  return true;
}

}  // namespace

// Measures the first value by decoding it; bytes behind it do not count. Empty, oversized or
// truncated input gives 0, which callers take as invalid.
uint32_t AmfValueLength(const uint8_t* bytes, uint32_t length) {
  if (length == 0 || length > uint32_t(INT32_MAX)) return 0;
  AmfArchive reader(bytes, int32_t(length));
  AmfValue value;
  reader.transferValue(value);
  if (reader.buffer().overrun()) return 0;
  return uint32_t(reader.buffer().position());
}

// The sink and the context are plain pointers that are not freed here, so they must outlive the
// state.
TCSharedState::TCSharedState(std::string name, std::string address, bool persistent, ISharedObjectSink* sink,
                             Sender sender, void* context)
    : m_name(std::move(name)),
      m_address(std::move(address)),
      m_persistent(persistent),
      m_sink(sink),
      m_sender(sender),
      m_context(context) {}

bool TCSharedState::matches(const std::string& name, const std::string& address, bool persistent) const {
  return m_name == name && m_address == address && m_persistent == persistent;
}

// The name with its length, then three words: version, persistence (2 when persistent) and a
// reserved 0. For "chat" that is 6 + 12 = 18 bytes, and apply skips the same 12.
std::vector<uint8_t> TCSharedState::header(uint32_t version) const {
  std::vector<uint8_t> out;
  PutText(out, m_name);
  PutU32(out, version);
  PutU32(out, m_persistent ? 2 : 0);
  PutU32(out, 0);
  return out;
}

// The caller holds m_lock and may use the pointer only until the property is erased or the lock is
// released.
TCSharedState::Property* TCSharedState::find(const std::string& name) {
  for (Property& property : m_properties)
    if (property.name == name) return &property;
  return nullptr;
}

void TCSharedState::connect() {
  std::vector<uint8_t> message = header(0);
  PutEvent(message, kUse, {});
  m_sender(m_context, message);
}

// The bytes must already be AMF encoded, as they are appended unchanged after the handler name.
bool TCSharedState::sendMessage(const char* handler, const uint8_t* bytes, uint32_t length) {
  std::vector<uint8_t> data{kAmfString};
  PutText(data, handler);
  data.insert(data.end(), bytes, bytes + length);
  std::vector<uint8_t> message = header(0);
  PutEvent(message, kSendMessage, data);
  m_sender(m_context, message);
  return true;
}

bool TCSharedState::setProperty(const std::string& name, const uint8_t* bytes, uint32_t length) {
  // Only the first value in the bytes is stored. Since size 0 is refused here and in applyEvent, a
  // stored value has at least one byte and value[0] can be read.
  const uint32_t size = AmfValueLength(bytes, length);
  if (size == 0) return false;
  std::vector<uint8_t> message;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    Property* property = find(name);
    if (property != nullptr) {
      ++property->changes;
    } else {
      // Starts as kSetByServer so that the check below lets its first change go out.
      m_properties.push_front(Property{name, {}, 0, kSetByServer});
      property = &m_properties.front();
    }
    property->value.assign(bytes, bytes + size);
    // One change at a time waits for the server: a later one only changes the local value.
    if (property->state == kAwaitingConfirmation) return true;
    property->state = kAwaitingConfirmation;
    std::vector<uint8_t> data;
    PutText(data, name);
    // Setting null asks the server to remove the property. The entry stays, holding null, until
    // the confirmation erases it.
    const bool remove = property->value[0] == kAmfNull;
    if (!remove) data.insert(data.end(), property->value.begin(), property->value.end());
    // The property's change count serves as the version: a new property goes out with 0, and a
    // second set after the confirmation with 1.
    message = header(property->changes);
    PutEvent(message, remove ? kRequestRemove : kRequestChange, data);
  }
  // Sent from a local copy after the lock is released, so the sender does not run under m_lock.
  m_sender(m_context, message);
  return true;
}

// Returns the size copied. 0 means unknown name, no buffer or too little room, and nothing is
// written then.
int32_t TCSharedState::getProperty(const std::string& name, uint8_t* buffer, int32_t size) {
  std::lock_guard<std::mutex> hold(m_lock);
  const Property* property = find(name);
  if (property == nullptr || buffer == nullptr || size < 0 || property->value.size() > size_t(size)) return 0;
  std::copy(property->value.begin(), property->value.end(), buffer);
  return int32_t(property->value.size());
}

// Runs with m_lock held and so only collects notifications in out; apply delivers them later.
// Malformed data ends the event without a notification for the broken part.
void TCSharedState::applyEvent(uint8_t type, const uint8_t* data, uint32_t length, Deliveries& out) {
  const uint8_t* at = data;
  const uint8_t* end = data + length;
  std::string name;
  switch (type) {
    case kChange: {
      if (!TakeText(at, end, name)) return;
      const uint32_t size = AmfValueLength(at, uint32_t(end - at));
      if (size == 0) return;
      Property* property = find(name);
      if (property == nullptr) {
        // A property new to this side has no old value, which the sink sees as a null pointer.
        m_properties.push_front(Property{name, std::vector<uint8_t>(at, at + size), 0, kSetByServer});
        out.notes.push_back({"change", name, {}});
        return;
      }
      Notification note{"change", name, property->value};
      property->value.assign(at, at + size);
      ++property->changes;
      // The server's value wins over a local change still waiting, and the sink learns of it as
      // "reject" with the local value as the old one.
      if (property->state != kSetByServer) {
        note.code = "reject";
        property->state = kSetByServer;
      }
      out.notes.push_back(std::move(note));
      return;
    }
    case kSuccess:
      // One event can confirm several names; the loop ends when no complete name is left.
      while (TakeText(at, end, name)) {
        Property* property = find(name);
        if (property == nullptr) continue;
        const bool awaited = property->state == kAwaitingConfirmation;
        if (awaited) out.notes.push_back({"success", name, property->value});
        property->state &= ~1;
        if (awaited && property->value[0] == kAmfNull)
          m_properties.remove_if([&name](const Property& p) { return p.name == name; });
      }
      return;
    case kSendMessage:
      if (m_sink == nullptr || at == end) return;
      ++at;  // the AMF string marker of the handler name
      if (TakeText(at, end, name)) out.messages.push_back({name, std::vector<uint8_t>(at, end)});
      return;
    case kClear:
      m_properties.clear();
      return;
    case kRemove:
      if (!TakeText(at, end, name)) return;
      if (Property* property = find(name)) {
        // The old value is copied into the note before the property is erased.
        out.notes.push_back({"delete", name, property->value});
        // The server has removed it: it no longer reads back.
        m_properties.remove_if([&name](const Property& p) { return p.name == name; });
      }
      return;
    default:  // Status and unknown events carry nothing for us
      return;
  }
}

void TCSharedState::apply(const uint8_t* payload, uint32_t length) {
  const uint8_t* at = payload;
  const uint8_t* end = payload + length;
  std::string name;
  if (!TakeText(at, end, name) || end - at < 12) return;
  at += 12;  // version, persistence word, reserved
  Deliveries out;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // An event needs at least its type byte and four size bytes. Events before a truncated one
    // still take effect and are delivered.
    while (end - at >= 5) {
      const uint8_t type = at[0];
      const uint32_t size = uint32_t(at[1]) << 24 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 8 | at[4];
      at += 5;
      if (uint32_t(end - at) < size) break;  // an event past the message's end
      // Takes effect at once, so events after it in the same message are already applied while
      // those before it were passed over.
      if (type == kUseSuccess) m_awaitingUse = false;
      else if (!m_awaitingUse) applyEvent(type, at, size, out);
      at += size;
    }
  }
  // Without a sink the properties are still updated. The lock is free by now, so the sink may call
  // getProperty or setProperty without deadlock.
  if (m_sink == nullptr) return;
  for (const auto& [handler, bytes] : out.messages)
    m_sink->OnMessage(handler.c_str(), bytes.data(), uint32_t(bytes.size()));
  // Messages go first, then the notifications, last collected first.
  for (auto note = out.notes.rbegin(); note != out.notes.rend(); ++note)
    m_sink->OnSync(note->code, note->name.c_str(), note->oldValue.empty() ? nullptr : note->oldValue.data(),
                   uint32_t(note->oldValue.size()));
}

}  // namespace rtmpclient
