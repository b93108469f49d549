/*
 * Tests the timecode reader object against a simulated DV capture device. The tests cover creation
 * and reference counts, binding a device, reading and recording settings, turning packed digits
 * into text, and the process-wide callback. A reader has to be given a device with SetDevice
 * before GetValue or SetValue can succeed, so the table tests make and bind a fresh reader for
 * each row, which keeps one row's settings out of the next.
 */
#include "timecode/tidereel/CTimecodeReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/framework/testsupport/DvTestCapture.h"

namespace {

using lvtest::DvTestCapture;
using lvtest::DvTestSettings;

ComPtr<ITimecode> NewReader() {
  ComPtr<ITimecode> reader;
  EXPECT_EQ(CTimecodeReader::CreateInstance(IID_ITimecode, reader.ppv()), S_OK);
  return reader;
}

TEST(CTimecodeReader, CreatesForUnknownAndTimecodeOnly) {
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(CTimecodeReader::CreateInstance(IID_IUnknown, unknown.ppv()), S_OK);
  ComPtr<ITimecode> timecode;
  ASSERT_EQ(unknown->QueryInterface(&timecode.p()), S_OK);
  // COM identity: asking for IUnknown and for ITimecode must lead to the same object, here even
  // the same address.
  EXPECT_EQ(static_cast<IUnknown*>(timecode.get()), unknown.get());

  // Pointing out at itself gives it a non-null start, so a null afterwards shows that the call
  // wrote it.
  void* out = &out;
  EXPECT_EQ(CTimecodeReader::CreateInstance(IID_IBaseFilter, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(unknown->QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(unknown->QueryInterface(IID_ITimecode, nullptr), E_POINTER);
}

TEST(CTimecodeReader, ReleaseCountsDownAndStaysAtZero) {
  ITimecode* reader = nullptr;
  ASSERT_EQ(CTimecodeReader::CreateInstance(IID_ITimecode, reinterpret_cast<void**>(&reader)), S_OK);
  // Creation hands over one reference, so the count runs 1, 2 and back to 1 here, then to 0 at the
  // last Release.
  EXPECT_EQ(reader->AddRef(), 2u);
  EXPECT_EQ(reader->Release(), 1u);
  // A second object keeps the device alive so the count reaching zero is seen through it.
  DvTestCapture* device = nullptr;
  ComPtr<IBaseFilter> filter = DvTestCapture::Create({}, &device);
  ASSERT_EQ(reader->SetDevice(filter), S_OK);
  IUnknown* deviceUnknown = filter.get();
  deviceUnknown->AddRef();
  // An AddRef and Release pair is a way to read the count. If it shows 2 while the reader holds
  // the device, it must show 1 afterwards.
  const ULONG held = deviceUnknown->Release();
  EXPECT_EQ(reader->Release(), 0u);
  deviceUnknown->AddRef();
  EXPECT_EQ(deviceUnknown->Release(), held - 1) << "the reader's device reference goes with it";
}

TEST(CTimecodeReader, DeviceMustOfferTheTimecodeReader) {
  ComPtr<ITimecode> reader = NewReader();
  LONG value = 99;
  // Unbound: every device operation fails.
  EXPECT_EQ(reader->GetValue(kTimecodeVitcLine, &value), E_FAIL);
  // The 99 set above must be gone: a failed read still writes 0.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(reader->SetValue(kTimecodeVitcLine, 1), E_FAIL);

  ComPtr<ITimecode> notADevice = NewReader();
  // A live COM object without the device interface is turned down just like null, and the same
  // reader can still be bound afterwards.
  EXPECT_EQ(reader->SetDevice(notADevice), E_FAIL);
  EXPECT_EQ(reader->SetDevice(nullptr), E_FAIL);
  EXPECT_EQ(reader->SetDevice(DvTestCapture::Create({})), S_OK);
}

TEST(CTimecodeReader, GetValueReadsTheDevice) {
  struct Case {
    const char* name;
    bool display;
    LONG position;
    LONG id;
    HRESULT result;
    LONG value;
  };
  // With the display off, burn-in and position fail while the VITC line can still be read. Where
  // several position bits are set, one vertical and one horizontal place win.
  const Case cases[] = {
      {"VITC line", true, 0, kTimecodeVitcLine, S_OK, 19},
      {"VITC line without display", false, 0, kTimecodeVitcLine, S_OK, 19},
      {"burn-in with display", true, 0, kTimecodeBurnIn, S_OK, 1},
      {"burn-in without display", false, 0, kTimecodeBurnIn, E_FAIL, 0},
      {"position without display", false, 5, kTimecodePosition, E_FAIL, 0},
      {"bottom wins over top", true, ED_TCD_BOTTOM | ED_TCD_TOP, kTimecodePosition, S_OK, kTimecodeBottom},
      {"middle", true, ED_TCD_MIDDLE, kTimecodePosition, S_OK, kTimecodeMiddle},
      {"top right", true, ED_TCD_TOP | ED_TCD_RIGHT, kTimecodePosition, S_OK, kTimecodeTop | kTimecodeRight},
      {"left wins over center", true, 0x300, kTimecodePosition, S_OK, kTimecodeLeft},
      {"center", true, ED_TCD_CENTER, kTimecodePosition, S_OK, kTimecodeCenter},
      {"nothing set", true, 0x80, kTimecodePosition, S_OK, 0},
      {"unknown id", true, 0, 3, E_FAIL, 0},
  };
  for (const Case& c : cases) {
    DvTestSettings settings;
    settings.display = c.display;
    settings.vitcLine = 19;
    settings.position = c.position;
    ComPtr<ITimecode> reader = NewReader();
    // The temporary pointer ends with this statement, so the device lives on through the reader's
    // own reference.
    ASSERT_EQ(reader->SetDevice(DvTestCapture::Create(settings)), S_OK);
    // No row expects -1, so an untouched value would show up as a mismatch.
    LONG value = -1;
    EXPECT_EQ(reader->GetValue(c.id, &value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST(CTimecodeReader, SetValueRecordsTheSettings) {
  struct Case {
    LONG id;
    LONG value;
    HRESULT result;
    LONG vitc, burnIn, vertical, horizontal;
  };
  // A position splits into two bit groups: 0x3F gives 7 from the low three bits and 56 from the
  // next three, while 0x40 lies outside both and records 0 and 0. An unknown id records nothing.
  const Case cases[] = {
      {kTimecodeVitcLine, 21, S_OK, 21, 0, 0, 0},
      {kTimecodeBurnIn, 1, S_OK, 0, 1, 0, 0},
      {kTimecodePosition, 0x3F, S_OK, 0, 0, 7, 56},
      {kTimecodePosition, 0x40, S_OK, 0, 0, 0, 0},
      {kTimecodePosition, kTimecodeTop | kTimecodeCenter, S_OK, 0, 0, 4, 16},
      {-1, 1, E_FAIL, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A plain class pointer is used because the recorded settings are read through the class's
    // accessors; the loop releases it by hand.
    CTimecodeReader* reader = nullptr;
    ASSERT_EQ(CTimecodeReader::CreateInstance(IID_ITimecode, reinterpret_cast<void**>(&reader)), S_OK);
    ASSERT_EQ(reader->SetDevice(DvTestCapture::Create({})), S_OK);
    EXPECT_EQ(reader->SetValue(c.id, c.value), c.result) << c.id;
    EXPECT_EQ(reader->VitcLine(), c.vitc);
    EXPECT_EQ(reader->BurnIn(), c.burnIn);
    EXPECT_EQ(reader->VerticalBits(), c.vertical) << c.value;
    EXPECT_EQ(reader->HorizontalBits(), c.horizontal) << c.value;
    reader->Release();
  }
}

TEST(CTimecodeReader, FormatsThePackedDigits) {
  struct Case {
    std::vector<BYTE> digits;  // d0 .. d7
    const char* text;
  };
  // Digits are stored lowest place first, so the text reads them from d7 down to d0. Units above 9
  // are not clamped but run on past '9' in the character set: 10 prints as ':' and 15 as '?'. For
  // 0xF in the tens places, hours and frames keep two bits (3), minutes and seconds three (7).
  const Case cases[] = {
      {{7, 0, 6, 5, 4, 3, 2, 1}, "12:34:56:07"},
      {{4, 0, 3, 0, 2, 0, 1, 0}, "01:02:03:04"},
      {{10, 2, 15, 5, 12, 5, 11, 2}, "2;:5<:5?:2:"},
      // Tens places keep only the bits a tens digit can have.
      {{0, 0xF, 0, 0xF, 0, 0xF, 0, 0xF}, "30:70:70:30"},
  };
  for (const Case& c : cases) {
    const std::string text = CTimecodeReader::FormatTimecode(c.digits.data());
    EXPECT_EQ(text, c.text);
    // Eight digits and three colons.
    EXPECT_EQ(text.size(), 11u);
  }
}

// The callback is a bare function pointer with no context argument, so what it records has to live
// in globals.
std::vector<std::string> g_texts;
std::vector<REFERENCE_TIME> g_starts;
void Record(const REFERENCE_TIME* start, const char* text) {
  g_starts.push_back(*start);
  g_texts.emplace_back(text);
}

TEST(CTimecodeReader, OnSampleTimecodeCallsTheLastRegisteredCallback) {
  ComPtr<ITimecode> reader = NewReader();
  EXPECT_EQ(reader->SetCallback(nullptr), E_FAIL);
  ASSERT_EQ(reader->SetCallback(&Record), S_OK);
  const BYTE digits[8] = {4, 0, 3, 0, 2, 0, 1, 0};
  const REFERENCE_TIME start = 123456;
  // Globals outlive a single test, so they are emptied before the counts are checked.
  g_texts.clear();
  g_starts.clear();
  CTimecodeReader::OnSampleTimecode(&start, digits);
  ASSERT_EQ(g_texts.size(), 1u);
  EXPECT_EQ(g_texts[0], "01:02:03:04");
  EXPECT_EQ(g_starts[0], start);
  // The registration belongs to the process, not to the object that made it.
  reader.Reset();
  CTimecodeReader::OnSampleTimecode(&start, digits);
  EXPECT_EQ(g_texts.size(), 2u);
}

}  // namespace
