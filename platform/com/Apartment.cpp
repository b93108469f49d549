/*
 * Counts each thread's successful entries in thread_local state, so threads do not affect each
 * other and no lock is needed. The model is fixed until the count is back at 0; the next entry
 * then chooses it anew.
 */
#include "platform/com/Apartment.h"

namespace {

struct ApartmentState {
  unsigned entries = 0;
  DWORD model = COINIT_MULTITHREADED;
};
thread_local ApartmentState t_apartment;

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  // Other flag bits are ignored: 0x6 gives model 0x2.
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  if (t_apartment.entries == 0) {
    t_apartment.entries = 1;
    t_apartment.model = model;
    return S_OK;
  }
  if (t_apartment.model != model) return RPC_E_CHANGED_MODE;
  ++t_apartment.entries;
  return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (t_apartment.entries > 0) --t_apartment.entries;
}

bool CoIsThreadInitialized() { return t_apartment.entries > 0; }
