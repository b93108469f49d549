#pragma once
// How a front end makes and ends its engine: the real one unless a test hands in another.
#include <functional>

#include "engine/IVendaroCore.h"

struct EngineFactory {
  std::function<void(VDCore::IVendaroCore**, VDCore::IVendaroCoreSink*)> create = CreateVendaroCore;
  std::function<void(VDCore::IVendaroCore*)> destroy = DestroyVendaroCore;
};
