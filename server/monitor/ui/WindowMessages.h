#pragma once
// The numbers of the messages the monitor's windows take, posted within the process or as a
// datagram of a named window (NW::NWWindowMessage: message, wparam, lparam), and the answers of
// a modal run. Qt-free, so that the back end and the endpoint speak the same numbers.
#include <cstdint>

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_APP = 0x8000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
