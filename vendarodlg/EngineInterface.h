#pragma once
// One of the engine's other interfaces (by QueryInterface), or null without an engine.
#include "engine/IVendaroCore.h"

template <class Interface>
Interface* EngineInterface(VDCore::IVendaroCore* engine) {
  Interface* found = nullptr;
  if (engine == nullptr || FAILED(engine->QueryInterface(uuidof<Interface>(), reinterpret_cast<void**>(&found))))
    return nullptr;
  // The engine's interfaces live as long as the engine.
  found->Release();
  return found;
}
