#pragma once
// One of the engine's further interfaces (settings, connections, files), null without an engine
// or when it has none of that kind.
#include "engine/IVendaroCore.h"

template <typename Interface>
Interface* EngineInterface(VDCore::IVendaroCore* engine) {
  Interface* found = nullptr;
  if (engine == nullptr || FAILED(engine->QueryInterface(uuidof<Interface>(), reinterpret_cast<void**>(&found))))
    return nullptr;
  // The engine's interfaces live as long as the engine.
  found->Release();
  return found;
}
