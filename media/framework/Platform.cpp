/*
 * Balances CoInitialize with CoUninitialize, so the object must be destroyed on the thread that
 * built it.
 */
#include "media/framework/Platform.h"

#include "platform/com/Apartment.h"

namespace ryxcommon {

Platform::Platform() : entered_(CoInitialize(nullptr)) {}

Platform::~Platform() {
  if (SUCCEEDED(entered_)) CoUninitialize();
}

}  // namespace ryxcommon
