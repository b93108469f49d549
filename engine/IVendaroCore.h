#pragma once
// The encoding session as the window and the console drive it. Release never frees the engine:
// DestroyVendaroCore does.
#include "media/framework/CaptureSettings.h"
#include "platform/com/Unknown.h"

namespace VDCore {

class IVendaroCoreSink;

struct IVendaroCore : IUnknown {
  virtual ~IVendaroCore() = default;
  virtual HRESULT GetDefaultSettings(CaptureSettings& settings) = 0;
  virtual HRESULT SetSettings(const CaptureSettings& settings) = 0;
  virtual HRESULT Initialize() = 0;
  virtual HRESULT BuildSourceGraph(bool reportErrors, int* videoResult, int* audioResult) = 0;
  virtual HRESULT Prepare() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Start() = 0;
  // The data must stay valid until the call returns.
  virtual HRESULT SendCommand(DWORD code, void* data) = 0;
  virtual HRESULT Shutdown() = 0;
};

}  // namespace VDCore

// Stores null for a null sink or when the engine's thread cannot start.
void CreateVendaroCore(VDCore::IVendaroCore** core, VDCore::IVendaroCoreSink* sink);
// Shuts the engine down and frees it; null is ignored.
void DestroyVendaroCore(VDCore::IVendaroCore* core);
