/*
 * Copies text into a zero-filled buffer, so it stays terminated; null empties it.
 */
#include "publish/connection/AuthConnection.h"

#include <cstring>

namespace publish {

void AuthConnection::Copy(char (&to)[kTextSize], const char* text) {
  std::memset(to, 0, kTextSize);
  if (text) std::strncpy(to, text, kTextSize - 1);
}

}  // namespace publish
