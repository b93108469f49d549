#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "media/framework/IEcmaArray.h"

namespace RyxFlvSDK {

// Case-blind byte-string order, as stricmp orders names.
struct CaseBlindLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// The metadata array behind onMetaData. Reference counted: it starts at 0 and the creator AddRefs
// it once when it hands it out; the last Release deletes it.
class CEcmaArray final : public RyxPyrel::IEcmaArray {
 public:
  // Value holders, one per type code.
  class Data {
   public:
    explicit Data(int32_t type) : m_type(type) {}
    virtual ~Data() = default;
    virtual uint32_t SerializedSize() const = 0;
    virtual HRESULT Serialize(IStream* stream) const = 0;
    virtual HRESULT Clone(std::unique_ptr<Data>& out) const = 0;
    int32_t Type() const { return m_type; }

   private:
    int32_t m_type;
  };
  class NumberData;
  class BooleanData;
  class StringData;
  class EcmaArrayData;

  enum : int32_t { kNumber = 0, kBoolean = 1, kString = 2, kEcmaArray = 3 };

  CEcmaArray() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT SetNumber(const char* name, double value) override;
  HRESULT SetBoolean(const char* name, int32_t value) override;
  HRESULT SetStringBytes(const char* name, const char* bytes, uint32_t length) override;
  HRESULT AddString(const char* name, const char* text) override;
  HRESULT SetArray(const char* name, RyxPyrel::IEcmaArray* array) override;
  uint32_t GetCount() override;
  uint32_t GetSerializedSize() override;
  HRESULT Serialize(IStream* stream) override;
  HRESULT Clone(RyxPyrel::IEcmaArray** out) override;
  HRESULT Clear() override;
  HRESULT GetType(const char* name, int32_t* type) override;
  HRESULT GetNumber(const char* name, double* value) override;
  HRESULT GetBoolean(const char* name, uint8_t* value) override;
  HRESULT GetString(const char* name, char** value) override;
  HRESULT GetArray(const char* name, RyxPyrel::IEcmaArray** array) override;

 private:
  ~CEcmaArray();

  using Entries = std::map<std::string, std::unique_ptr<Data>, CaseBlindLess>;

  // The set rule of the scalar setters: a new name gets a new holder (S_OK), a name of the same
  // type gets its value replaced (S_FALSE), a name of another type is refused (E_INVALIDARG).
  template <typename Holder, typename Value>
  HRESULT Set(const char* name, Value&& value);
  // The get rule: E_POINTER, S_FALSE for an absent name, E_INVALIDARG for another type.
  HRESULT Find(const char* name, const void* out, int32_t type, Data*& data);

  std::atomic<ULONG> m_refs{0};
  Entries m_entries;
};

}  // namespace RyxFlvSDK
