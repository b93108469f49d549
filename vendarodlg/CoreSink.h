#pragma once
// The engine's event sink of the encoder window: "FileLog" lines go to the session log file at
// once on the engine's thread; every other event becomes a message posted to the main dialog,
// its texts carried by value, so that every reaction runs on the UI thread.
#include "engine/IVendaroCoreSink.h"
#include "platform/win32/Types.h"

class CVendaroDlg;

// The main dialog's engine messages.
constexpr UINT WM_APP = 0x8000;
constexpr UINT WM_ENGINE_RUN_SUCCESS = WM_APP + 1;
constexpr UINT WM_ENGINE_RUN_FAILED = WM_APP + 2;
constexpr UINT WM_ENGINE_APPEND_LOG = WM_APP + 3;
constexpr UINT WM_ENGINE_CONNECTION = WM_APP + 4;
constexpr UINT WM_ENGINE_ERROR = WM_APP + 5;
constexpr UINT WM_ENGINE_MAX_BUFFER = WM_APP + 6;
constexpr UINT WM_ENGINE_DEVICE_LOST = WM_APP + 8;
constexpr UINT WM_ENGINE_DEVICE_ATTACHED = WM_APP + 9;
constexpr UINT WM_ENGINE_DISK_SPACE = WM_APP + 10;
constexpr UINT WM_ENGINE_WRONG_TIMESTAMP = WM_APP + 11;
constexpr UINT WM_ENGINE_H264_ERROR = WM_APP + 12;
constexpr UINT WM_ENGINE_NO_OUTPUT = WM_APP + 13;
constexpr UINT WM_ENGINE_FRAME_RATE = WM_APP + 14;

class CoreSink : public VDCore::IVendaroCoreSink {
 public:
  explicit CoreSink(CVendaroDlg* dialog) : m_dialog(dialog) {}
  void OnEvent(const char16_t* category, const char16_t* name, const char16_t* text1, const char16_t* text2) override;

 private:
  CVendaroDlg* m_dialog;
};
