/*
 * Pins down the behaviour and exact byte layout of a named-value array that serialises as AMF0.
 * Tests fill an array through its setters, then read it back through its getters or pass it to
 * Serialized, which writes it to a memory block of the announced size. The setters share one rule
 * for new, repeated and differently typed names, and arrays put in or taken out are copies. A stub
 * stream at the end stands in for a target that writes too little or fails.
 */
#include "media/framework/CEcmaArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/framework/CBufStream.h"
#include "platform/com/TaskMemory.h"

using RyxFlvSDK::CBufStream;
using RyxFlvSDK::CEcmaArray;
using RyxPyrel::IEcmaArray;

namespace {

using Bytes = std::vector<uint8_t>;

// An array held the way callers hold one: created, AddRef'd once, released at the end.
struct Array {
  Array() : p(new CEcmaArray) { p->AddRef(); }
  ~Array() { p->Release(); }
  IEcmaArray* operator->() const { return p; }
  IEcmaArray* p;
};

Bytes Serialized(IEcmaArray* array) {
  Bytes bytes(array->GetSerializedSize());
  // The block has exactly the announced size and can't grow, so writing too much makes Serialize
  // fail, while writing too little shows in the end position checked below.
  CBufStream stream(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(array->Serialize(&stream), S_OK);
  ULARGE_INTEGER end{};
  LARGE_INTEGER zero{};
  stream.Seek(zero, STREAM_SEEK_CUR, &end);
  EXPECT_EQ(end.QuadPart, bytes.size()) << "the size announced is the size written";
  return bytes;
}

// Taking ints lets character and number literals be mixed in one list; each value is narrowed to a
// byte.
Bytes Hex(std::initializer_list<int> values) { return Bytes(values.begin(), values.end()); }

TEST(CEcmaArrayTest, EmptyArrayIsEightBytes) {
  Array a;
  EXPECT_EQ(a->GetSerializedSize(), 8u);
  // The type marker 0x08, a four-byte count of 0, then the end mark 0, 0, 9: 1 + 4 + 3 = 8 bytes.
  EXPECT_EQ(Serialized(a.p), Hex({0x08, 0, 0, 0, 0, 0, 0, 0x09}));
}

TEST(CEcmaArrayTest, SerialisesInCaseBlindNameOrder) {
  Array a;
  EXPECT_EQ(a->SetNumber("width", 320), S_OK);
  EXPECT_EQ(a->SetBoolean("Stereo", 0x101), S_OK);
  EXPECT_EQ(a->AddString("_x", "ab"), S_OK);
  EXPECT_EQ(a->GetCount(), 3u);
  // The order follows the names in lower case: '_' (0x5F) comes before 's' (0x73), though it would
  // come after a capital 'S' (0x53). The names themselves keep their spelling. The value 0x101 is
  // stored as the single byte 1, and 320 as the big-endian double 0x4074000000000000.
  EXPECT_EQ(Serialized(a.p), Hex({0x08, 0,    0,    0,    3,   0,   2,   '_',  'x',  0x02, 0, 2,   'a', 'b', 0,
                                  6,    'S',  't',  'e',  'r', 'e', 'o', 0x01, 0x01, 0,    5, 'w', 'i', 'd', 't',
                                  'h',  0x00, 0x40, 0x74, 0,   0,   0,   0,    0,    0,    0, 0,   0x09}));
}

TEST(CEcmaArrayTest, SetRuleAcrossTypesAndLetterCase) {
  Array a;
  // A new name gives S_OK, the same name with the same type replaces the value and gives S_FALSE,
  // and another type is refused without changing the entry. Names match whatever their letter
  // case.
  EXPECT_EQ(a->SetNumber("Duration", 1), S_OK);
  EXPECT_EQ(a->SetNumber("duration", 2), S_FALSE);
  EXPECT_EQ(a->SetBoolean("duration", 1), E_INVALIDARG);
  EXPECT_EQ(a->AddString("DURATION", "x"), E_INVALIDARG);
  EXPECT_EQ(a->GetCount(), 1u);
  double d = 0;
  EXPECT_EQ(a->GetNumber("dUrAtIoN", &d), S_OK);
  EXPECT_EQ(d, 2);
  const Bytes bytes = Serialized(a.p);
  // The name starts at offset 7, after the marker, the four-byte count and the two-byte name
  // length, and its 8 letters end before offset 15.
  EXPECT_EQ(std::string(bytes.begin() + 7, bytes.begin() + 15), "Duration") << "first spelling kept";
  EXPECT_EQ(a->SetNumber(nullptr, 1), E_POINTER);
  EXPECT_EQ(a->SetNumber(std::string(65536, 'n').c_str(), 1), E_INVALIDARG) << "a name needs a 16-bit length";
}

TEST(CEcmaArrayTest, StringBytesRules) {
  Array a;
  // A null pointer is accepted only with length 0, which stores an empty string.
  EXPECT_EQ(a->SetStringBytes("s", nullptr, 3), E_INVALIDARG);
  EXPECT_EQ(a->SetStringBytes("s", nullptr, 0), S_OK);
  EXPECT_EQ(a->SetStringBytes("s", "abcdef", 3), S_FALSE);
  char* text = nullptr;
  ASSERT_EQ(a->GetString("s", &text), S_OK);
  EXPECT_STREQ(text, "abc");
  CoTaskMemFree(text);
  EXPECT_EQ(a->AddString("s", nullptr), S_FALSE);
  ASSERT_EQ(a->GetString("s", &text), S_OK);
  EXPECT_STREQ(text, "");
  CoTaskMemFree(text);
}

TEST(CEcmaArrayTest, LongStringUsesTheLongMarker) {
  Array a;
  const std::string text(65536, 'z');
  a->AddString("t", text.c_str());
  // Header 5, name 2 + 1, end mark 3, then marker and four-byte length 5, and the text. One byte
  // less of text, 65535, would still fit a 16-bit length.
  EXPECT_EQ(a->GetSerializedSize(), 5u + 3 + 3 + 5 + 65536);
  const Bytes bytes = Serialized(a.p);
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 13), Hex({0x0C, 0x00, 0x01, 0x00, 0x00}));
}

TEST(CEcmaArrayTest, GetRule) {
  Array a;
  a->SetNumber("n", 1);
  char* untouched = reinterpret_cast<char*>(0x1);
  // A missing name gives S_FALSE, which is a success code, and leaves the output alone. Callers
  // must compare with S_OK before they use the pointer.
  EXPECT_EQ(a->GetString("missing", &untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<char*>(0x1));
  EXPECT_EQ(a->GetString("n", &untouched), E_INVALIDARG);
  EXPECT_EQ(a->GetString(nullptr, &untouched), E_POINTER);
  EXPECT_EQ(a->GetString("n", nullptr), E_POINTER);
  int32_t type = -1;
  EXPECT_EQ(a->GetType("N", &type), S_OK);
  EXPECT_EQ(type, CEcmaArray::kNumber);
  uint8_t b = 7;
  EXPECT_EQ(a->GetBoolean("n", &b), E_INVALIDARG);
  EXPECT_EQ(b, 7);
}

TEST(CEcmaArrayTest, NestedArraysAreCopies) {
  Array outer, inner;
  inner->SetNumber("a", 1);
  EXPECT_EQ(outer->SetArray("in", inner.p), S_OK);
  inner->SetNumber("b", 2);
  EXPECT_EQ(outer->SetArray(nullptr, inner.p), E_POINTER);
  EXPECT_EQ(outer->SetArray("x", nullptr), E_POINTER);

  IEcmaArray* got = nullptr;
  ASSERT_EQ(outer->GetArray("in", &got), S_OK);
  EXPECT_EQ(got->GetCount(), 1u) << "the owner's later change does not reach the stored copy";
  EXPECT_NE(got, inner.p);
  got->Release();

  // The stored copy holds only "a": its size is 8 for an empty array plus 2 + 1 + 9 for the name
  // and number. With its own name of 2 + 2 bytes that is 24, and the outer array's 5 and 3 bring
  // the total to 32.
  EXPECT_EQ(outer->GetSerializedSize(), 5u + (2 + 2 + 8 + (2 + 1 + 9)) + 3);
  EXPECT_EQ(Serialized(outer.p), Hex({0x08, 0,    0,    0,    1, 0, 2, 'i', 'n', 0x08, 0, 0, 0,    1, 0, 1,
                                      'a',  0x00, 0x3F, 0xF0, 0, 0, 0, 0,   0,   0,    0, 0, 0x09, 0, 0, 0x09}));
  EXPECT_EQ(outer->SetArray("in", inner.p), S_FALSE);
  EXPECT_EQ(outer->SetNumber("in", 1), E_INVALIDARG);
}

TEST(CEcmaArrayTest, CloneIsDeepAndClearEmpties) {
  Array a, inner;
  inner->AddString("s", "v");
  a->SetArray("in", inner.p);
  a->SetBoolean("b", 1);
  IEcmaArray* copy = nullptr;
  ASSERT_EQ(a->Clone(&copy), S_OK);
  EXPECT_EQ(Serialized(copy), Serialized(a.p));
  EXPECT_EQ(a->Clear(), S_OK);
  EXPECT_EQ(a->GetCount(), 0u);
  EXPECT_EQ(copy->GetCount(), 2u);
  // Clone hands over exactly one reference, so this release is the last.
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(a->Clone(nullptr), E_POINTER);
}

TEST(CEcmaArrayTest, QueryInterfaceAnswersItsInterfaces) {
  Array a;
  void* out = nullptr;
  EXPECT_EQ(a->QueryInterface(RyxPyrel::IID_IEcmaArray, &out), S_OK);
  EXPECT_EQ(out, a.p);
  static_cast<IEcmaArray*>(out)->Release();
  EXPECT_EQ(a->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(a->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// A stream that takes only part of each write, or refuses.
class ShortStream final : public RyxFlvSDK::StreamBase {
 public:
  explicit ShortStream(HRESULT result) : StreamBase(1), m_result(result) {}
  HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Write(const void*, ULONG count, ULONG* written) override {
    // One-byte writes are reported in full; longer ones are reported as one byte short.
    if (written) *written = count > 1 ? count - 1 : count;
    return m_result;
  }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }

 private:
  HRESULT m_result;
};

TEST(CEcmaArrayTest, SerializeReportsShortAndFailingWrites) {
  Array a;
  a->SetNumber("n", 1);
  ShortStream shortWrites(S_FALSE);
  // A short write that reports no error still becomes E_FAIL, while a real error code, as below,
  // is passed on unchanged.
  EXPECT_EQ(a->Serialize(&shortWrites), E_FAIL);
  ShortStream failing(STG_E_INVALIDFUNCTION);
  EXPECT_EQ(a->Serialize(&failing), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(a->Serialize(nullptr), E_POINTER);
}

}  // namespace
