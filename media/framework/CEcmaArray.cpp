/*
 * Stores named values in a case-blind sorted map and writes them out as an AMF0 ECMA array. Each
 * entry owns a Data holder that knows its type code, its serialised size and how to write and copy
 * itself. The setters create a holder or replace the value in one of the same type; the getters go
 * through Find, which checks the name and type before the holder is cast. Nested arrays are cloned
 * on the way in and on the way out, so callers work on copies. The reference count is atomic, but
 * the entries have no lock here.
 */
#include "media/framework/CEcmaArray.h"

#include <cstring>
#include <new>

#include "media/framework/Amf0Writer.h"
#include "media/framework/ByteOrder.h"
#include "platform/com/TaskMemory.h"

namespace RyxFlvSDK {

namespace {

// Folds ASCII letters only; bytes from 0x80 up keep their value, so the order does not depend on
// the locale.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The whole count or E_FAIL; a failing write passes the stream's own error on.
HRESULT WriteAll(IStream* stream, const void* bytes, ULONG count) {
  // An empty string or name has nothing to write, and the stream is not called.
  if (count == 0) return S_OK;
  ULONG written = 0;
  const HRESULT hr = stream->Write(bytes, count, &written);
  if (FAILED(hr)) return hr;
  // A short write can come back as S_FALSE, which passes SUCCEEDED, so the written count has to be
  // compared as well.
  return written == count ? S_OK : E_FAIL;
}

// Names carry a 16-bit length in the serialised form.
constexpr size_t kMaxNameLength = 0xFFFF;

}  // namespace

// Names that differ only in case are one key: "Width" and "width" compare as neither less than the
// other. When one name is the start of the other, the shorter comes first.
bool CaseBlindLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = Lower(static_cast<unsigned char>(a[i]));
    const unsigned char y = Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// A holder of a fixed-size value; Self writes the serialised form.
template <class Self, typename T, int32_t TypeCode, uint32_t Size>
class ScalarData : public CEcmaArray::Data {
 public:
  explicit ScalarData(T value) : Data(TypeCode), value(value) {}
  uint32_t SerializedSize() const override { return Size; }
  HRESULT Serialize(IStream* stream) const override {
    // Self::Write fills the whole buffer, so Size must match the length of the form it writes.
    uint8_t bytes[Size];
    Self::Write(value, bytes);
    return WriteAll(stream, bytes, Size);
  }
  HRESULT Clone(std::unique_ptr<Data>& out) const override {
    out.reset(new (std::nothrow) Self(value));
    return out ? S_OK : E_OUTOFMEMORY;
  }
  T value;
};

class CEcmaArray::NumberData final : public ScalarData<NumberData, double, kNumber, 9> {
 public:
  using ScalarData::ScalarData;
  static void Write(double value, uint8_t* bytes) { WriteAmfNumber(value, bytes, 0); }
};

class CEcmaArray::BooleanData final : public ScalarData<BooleanData, uint8_t, kBoolean, 2> {
 public:
  using ScalarData::ScalarData;
  static void Write(uint8_t value, uint8_t* bytes) { WriteAmfBoolean(value, bytes, 0); }
};

class CEcmaArray::StringData final : public Data {
 public:
  explicit StringData(std::string value) : Data(kString), value(std::move(value)) {}
  uint32_t SerializedSize() const override {
    // A marker byte plus a 2-byte or a 4-byte length, then the text: 10 bytes in the short form
    // take 3 + 10 = 13. The limit must be the one Serialize uses, or the announced size and the
    // written bytes differ.
    return uint32_t((value.size() < kAmfLongStringLength ? 3 : 5) + value.size());
  }
  HRESULT Serialize(IStream* stream) const override {
    uint8_t header[5];
    const bool isLong = value.size() >= kAmfLongStringLength;
    header[0] = isLong ? AMF0_LONG_STRING : AMF0_STRING;
    const size_t headerSize =
        isLong ? WriteUInt32BE(uint32_t(value.size()), header, 1) : WriteUInt16BE(uint16_t(value.size()), header, 1);
    HRESULT hr = WriteAll(stream, header, ULONG(headerSize));
    if (SUCCEEDED(hr)) hr = WriteAll(stream, value.data(), ULONG(value.size()));
    return hr;
  }
  HRESULT Clone(std::unique_ptr<Data>& out) const override {
    try {
      out = std::make_unique<StringData>(value);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  std::string value;
};

class CEcmaArray::EcmaArrayData final : public Data {
 public:
  // Takes over one reference of the array.
  explicit EcmaArrayData(RyxPyrel::IEcmaArray* array) : Data(kEcmaArray), array(array) {}
  ~EcmaArrayData() override {
    if (array) array->Release();
  }
  uint32_t SerializedSize() const override { return array->GetSerializedSize(); }
  HRESULT Serialize(IStream* stream) const override { return array->Serialize(stream); }
  HRESULT Clone(std::unique_ptr<Data>& out) const override {
    RyxPyrel::IEcmaArray* copy = nullptr;
    const HRESULT hr = array->Clone(&copy);
    if (FAILED(hr)) return hr;
    // The new holder takes over the reference that Clone returned; if it cannot be built, that
    // reference has to be released by hand.
    out.reset(new (std::nothrow) EcmaArrayData(copy));
    if (!out) {
      copy->Release();
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  RyxPyrel::IEcmaArray* array;
};

CEcmaArray::~CEcmaArray() = default;

HRESULT CEcmaArray::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == RyxPyrel::IID_IEcmaArray) {
    *out = static_cast<RyxPyrel::IEcmaArray*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CEcmaArray::AddRef() { return ++m_refs; }

ULONG CEcmaArray::Release() {
  // The result is kept in a local because the object may be gone after the delete.
  const ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

template <typename Holder, typename Value>
HRESULT CEcmaArray::Set(const char* name, Value&& value) {
  if (!name) return E_POINTER;
  // Serialize writes the length as 16 bits, so 65535 bytes pass and 65536 are refused.
  if (std::strlen(name) > kMaxNameLength) return E_INVALIDARG;
  try {
    // Finds or inserts in one lookup. An existing entry keeps the spelling of its first name, so
    // setting "width" after "Width" changes the value but not the key.
    auto [it, added] = m_entries.try_emplace(name);
    if (!added) {
      auto* holder = dynamic_cast<Holder*>(it->second.get());
      if (!holder) return E_INVALIDARG;
      holder->value = std::forward<Value>(value);
      return S_FALSE;
    }
    try {
      it->second = std::make_unique<Holder>(std::forward<Value>(value));
    } catch (const std::bad_alloc&) {
      // The entry was added with a null holder. It must go before the error is returned, because
      // the other methods use the holder without a null check.
      m_entries.erase(it);
      throw;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CEcmaArray::SetNumber(const char* name, double value) { return Set<NumberData>(name, value); }

HRESULT CEcmaArray::SetBoolean(const char* name, int32_t value) { return Set<BooleanData>(name, uint8_t(value)); }

HRESULT CEcmaArray::SetStringBytes(const char* name, const char* bytes, uint32_t length) {
  if (!bytes && length != 0) return E_INVALIDARG;
  // The string is built before Set enters its own try block, so a failed allocation has to be
  // caught here too.
  try {
    return Set<StringData>(name, bytes ? std::string(bytes, length) : std::string());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CEcmaArray::AddString(const char* name, const char* text) {
  // A null text is stored as an empty string.
  return SetStringBytes(name, text, text ? uint32_t(std::strlen(text)) : 0);
}

HRESULT CEcmaArray::SetArray(const char* name, RyxPyrel::IEcmaArray* array) {
  if (!name) return E_POINTER;
  if (!array) return E_POINTER;
  if (std::strlen(name) > kMaxNameLength) return E_INVALIDARG;
  const auto existing = m_entries.find(name);
  // Refusals come before the clone and leave the entry as it was: a name of another type, or the
  // very array already held there.
  if (existing != m_entries.end()) {
    auto* holder = dynamic_cast<EcmaArrayData*>(existing->second.get());
    if (!holder || holder->array == array) return E_INVALIDARG;
  }
  // A copy, so that later changes by the array's owner do not reach this one.
  RyxPyrel::IEcmaArray* copy = nullptr;
  const HRESULT hr = array->Clone(&copy);
  if (FAILED(hr)) return hr;
  if (existing != m_entries.end()) {
    auto* holder = static_cast<EcmaArrayData*>(existing->second.get());
    // The old array is released only now that the copy exists, so a failed Clone keeps the old
    // value.
    holder->array->Release();
    holder->array = copy;
    return S_FALSE;
  }
  auto* holder = new (std::nothrow) EcmaArrayData(copy);
  if (!holder) {
    copy->Release();
    return E_OUTOFMEMORY;
  }
  try {
    // From here the holder owns the copy. If emplace throws, the temporary unique_ptr deletes the
    // holder, whose destructor releases the copy.
    m_entries.emplace(name, std::unique_ptr<Data>(holder));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

uint32_t CEcmaArray::GetCount() { return uint32_t(m_entries.size()); }

uint32_t CEcmaArray::GetSerializedSize() {
  // Five bytes for the marker and the 32-bit count, three for the end mark. An array with the
  // single number "width" takes 8 + (2 + 5) + 9 = 24 bytes.
  uint32_t size = 5 + 3;
  for (const auto& [name, data] : m_entries) size += uint32_t(2 + name.size()) + data->SerializedSize();
  return size;
}

HRESULT CEcmaArray::Serialize(IStream* stream) {
  if (!stream) return E_POINTER;
  uint8_t head[5];
  head[0] = AMF0_ECMA_ARRAY;
  WriteUInt32BE(uint32_t(m_entries.size()), head, 1);
  HRESULT hr = WriteAll(stream, head, sizeof head);
  // Entries go out in the map's order, not in the order they were set. The loop stops at the first
  // failure, and what was already written stays in the stream.
  for (auto it = m_entries.begin(); SUCCEEDED(hr) && it != m_entries.end(); ++it) {
    uint8_t length[2];
    WriteUInt16BE(uint16_t(it->first.size()), length, 0);
    hr = WriteAll(stream, length, sizeof length);
    if (SUCCEEDED(hr)) hr = WriteAll(stream, it->first.data(), ULONG(it->first.size()));
    // An entry's own error is folded into E_FAIL, while errors from writing the names pass through
    // unchanged.
    if (SUCCEEDED(hr) && FAILED(it->second->Serialize(stream))) hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) {
    uint8_t end[3];
    WriteAmfObjectEnd(end, 0);
    hr = WriteAll(stream, end, sizeof end);
  }
  return hr;
}

HRESULT CEcmaArray::Clone(RyxPyrel::IEcmaArray** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* copy = new (std::nothrow) CEcmaArray;
  if (!copy) return E_OUTOFMEMORY;
  // The count starts at 0, so this is the caller's reference. On failure the Release below takes
  // it back to 0 and deletes the partial copy with its entries.
  copy->AddRef();
  for (const auto& [name, data] : m_entries) {
    std::unique_ptr<Data> value;
    // Nested arrays clone themselves in turn, so the copy shares no holders with this array.
    HRESULT hr = data->Clone(value);
    if (SUCCEEDED(hr)) {
      try {
        copy->m_entries.emplace(name, std::move(value));
      } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
      }
    }
    if (FAILED(hr)) {
      copy->Release();
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

HRESULT CEcmaArray::Clear() {
  m_entries.clear();
  return S_OK;
}

// S_FALSE for an absent name is a success code, so callers must test for S_OK before using data. A
// negative type accepts any holder. The map keeps ownership of data, which is valid until the
// entry is removed.
HRESULT CEcmaArray::Find(const char* name, const void* out, int32_t type, Data*& data) {
  if (!name || !out) return E_POINTER;
  const auto it = m_entries.find(name);
  if (it == m_entries.end()) return S_FALSE;
  if (type >= 0 && it->second->Type() != type) return E_INVALIDARG;
  data = it->second.get();
  return S_OK;
}

HRESULT CEcmaArray::GetType(const char* name, int32_t* type) {
  Data* data = nullptr;
  const HRESULT hr = Find(name, type, -1, data);
  if (hr == S_OK) *type = data->Type();
  return hr;
}

HRESULT CEcmaArray::GetNumber(const char* name, double* value) {
  Data* data = nullptr;
  const HRESULT hr = Find(name, value, kNumber, data);
  // The cast relies on Find having matched the type code. The caller's value is left untouched on
  // any other answer.
  if (hr == S_OK) *value = static_cast<NumberData*>(data)->value;
  return hr;
}

HRESULT CEcmaArray::GetBoolean(const char* name, uint8_t* value) {
  Data* data = nullptr;
  const HRESULT hr = Find(name, value, kBoolean, data);
  if (hr == S_OK) *value = static_cast<BooleanData*>(data)->value;
  return hr;
}

HRESULT CEcmaArray::GetString(const char* name, char** value) {
  Data* data = nullptr;
  const HRESULT hr = Find(name, value, kString, data);
  if (hr != S_OK) return hr;
  const std::string& text = static_cast<StringData*>(data)->value;
  // One byte more than the text for the terminator; the caller frees the copy with CoTaskMemFree.
  auto* copy = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  *value = copy;
  return S_OK;
}

HRESULT CEcmaArray::GetArray(const char* name, RyxPyrel::IEcmaArray** array) {
  Data* data = nullptr;
  const HRESULT hr = Find(name, array, kEcmaArray, data);
  if (hr != S_OK) return hr;
  // The caller owns the returned clone and must release it; changes to it do not reach the stored
  // array.
  return static_cast<EcmaArrayData*>(data)->array->Clone(array);
}

}  // namespace RyxFlvSDK
