/*
 * Gives tests a filter whose dialogs and stream format they choose themselves.
 * NonDelegatingQueryInterface decides what it offers: the dialogs interface by a constructor flag,
 * the stream configuration by the current format width. Requests to show a dialog are only
 * recorded, and GetFormat builds a new media type that the caller must free.
 */
#include "profile/panel/testsupport/VfwDialogsFilter.h"

#include <cstring>

#include "media/framework/testsupport/CreateTestFilter.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/MediaTypeHelpers.h"

namespace {
// No class of the registry: the filter is only ever made by tests.
constexpr CLSID kVfwDialogsFilterClass = GuidFromText("{5B0A3C2E-8F4D-4E61-9C1B-2D7E6F8A9B30}");
}  // namespace

ComPtr<VfwDialogsFilter> VfwDialogsFilter::Create(int dialogs, bool offersInterface) {
  return lvtest::CreateTestFilter<VfwDialogsFilter>(nullptr, dialogs, offersInterface);
}

VfwDialogsFilter::VfwDialogsFilter(IUnknown* outer, LONG* objectCounter, int dialogs, bool offersInterface)
    : BaseFilter(outer, objectCounter, kVfwDialogsFilterClass), m_dialogs(dialogs), m_offersInterface(offersInterface) {}

HRESULT VfwDialogsFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMVfwCaptureDialogs && m_offersInterface) return GetInterface(static_cast<IAMVfwCaptureDialogs*>(this), ppv);
  if (riid == IID_IAMStreamConfig && format.cx != 0) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The dialogs are bits of a mask: with m_dialogs 5, asking for 4 gives S_OK and asking for 2 gives
// S_FALSE. Both are success codes, so callers must compare with S_OK.
HRESULT VfwDialogsFilter::HasDialog(int dialog) { return (m_dialogs & dialog) != 0 ? S_OK : S_FALSE; }

HRESULT VfwDialogsFilter::ShowDialog(int dialog, HWND parent) {
  shown.push_back(dialog);
  lastParent = parent;
  return S_OK;
}

HRESULT VfwDialogsFilter::GetFormat(AM_MEDIA_TYPE** type) {
  auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (record == nullptr) return E_OUTOFMEMORY;
  // Zeroed first so that the record's pointers are null if DeleteMediaType has to clean up below.
  std::memset(record, 0, sizeof(*record));
  record->majortype = MEDIATYPE_Video;
  record->formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = format.cx;
  header.bmiHeader.biHeight = format.cy;
  BYTE* block = AllocFormatBuffer(record, sizeof(header), true);
  if (block == nullptr) {
    DeleteMediaType(&record);
    return E_OUTOFMEMORY;
  }
  std::memcpy(block, &header, sizeof(header));
  *type = record;
  return S_OK;
}
