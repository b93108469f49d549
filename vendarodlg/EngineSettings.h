#pragma once
// The engine's device control interface, as the main dialog's parts reach it.
#include "engine/ICoreSettings.h"
#include "engine/IVendaroCore.h"

// Null without an engine; no reference is kept: it lives as long as the engine.
inline VDCore::ICoreSettings* CoreSettingsOf(VDCore::IVendaroCore* engine) {
  VDCore::ICoreSettings* settings = nullptr;
  if (engine == nullptr ||
      FAILED(engine->QueryInterface(uuidof<VDCore::ICoreSettings>(), reinterpret_cast<void**>(&settings))))
    return nullptr;
  settings->Release();
  return settings;
}
