/*
 * Holds the process-wide window factory in an atomic, so threads can set and read it without a
 * lock.
 */
#include "platform/dshow/RendererWindow.h"

#include <atomic>

namespace {
std::atomic<RendererWindowFactory> installed{nullptr};
}  // namespace

void SetRendererWindowFactory(RendererWindowFactory factory) { installed = factory; }

RendererWindowFactory GetRendererWindowFactory() { return installed; }
