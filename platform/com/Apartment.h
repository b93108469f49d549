#pragma once
// COM apartments as per-thread bookkeeping: a thread enters one with CoInitialize(Ex) and leaves
// it with as many CoUninitialize calls as it had successful (S_OK or S_FALSE) ones. Objects are
// not marshalled between apartments; the bookkeeping makes CoCreateInstance refuse threads
// outside any apartment, as Windows does.
#include "platform/com/HResult.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// S_OK on the first call of a thread, S_FALSE on further calls with the same model,
// RPC_E_CHANGED_MODE (not counted) when the thread is already in the other model.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
HRESULT CoInitialize(LPVOID reserved);  // single-threaded apartment
void CoUninitialize();                  // an extra call does nothing

// Whether the calling thread is inside an apartment.
bool CoIsThreadInitialized();
