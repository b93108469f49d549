/*
 * Hands out a list of media types through a cursor. Create copies the given records into types_,
 * and Next gives callers separately allocated copies of those, so the enumerator keeps no pointer
 * to the source records. The cursor, position_, is moved by Next, Skip and Reset and stays between
 * 0 and the list size.
 */
#include "platform/dshow/Enumerators.h"

#include "platform/com/TaskMemory.h"
#include "platform/dshow/MediaTypeHelpers.h"


IEnumMediaTypes* MediaTypeEnumerator::Create(const std::vector<const AM_MEDIA_TYPE*>& types) {
  auto* enumerator = new MediaTypeEnumerator();
  enumerator->types_.resize(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) CopyMediaType(types[i], &enumerator->types_[i], false);
  return enumerator;
}

MediaTypeEnumerator::~MediaTypeEnumerator() {
  for (AM_MEDIA_TYPE& type : types_) FreeMediaType(&type);
}

HRESULT MediaTypeEnumerator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types || (count > 1 && !fetched)) return E_POINTER;
  ULONG given = 0;
  while (given < count && position_ < types_.size()) {
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!copy) break;
    CopyMediaType(&types_[position_++], copy, false);
    types[given++] = copy;
  }
  if (fetched) *fetched = given;
  // With three types and position_ at 2, a request for 2 gives one record and S_FALSE; a failed
  // allocation shows the same way.
  return given == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG count) {
  const std::size_t left = types_.size() - position_;
  // Comparing with what is left avoids an overflowing sum; skipping exactly the rest is still
  // S_OK.
  if (count > left) {
    position_ = types_.size();
    return S_FALSE;
  }
  position_ += count;
  return S_OK;
}

HRESULT MediaTypeEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT MediaTypeEnumerator::Clone(IEnumMediaTypes** copy) {
  if (!copy) return E_POINTER;
  std::vector<const AM_MEDIA_TYPE*> types;
  for (const AM_MEDIA_TYPE& type : types_) types.push_back(&type);
  // Create builds a MediaTypeEnumerator, so the cast holds, and the clone resumes at the same
  // position.
  auto* clone = static_cast<MediaTypeEnumerator*>(Create(types));
  clone->position_ = position_;
  *copy = clone;
  return S_OK;
}
