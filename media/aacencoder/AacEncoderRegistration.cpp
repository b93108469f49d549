/*
 * Registers the encoder's factory function through a function-local static, which runs once even
 * under concurrent calls and keeps a failure too.
 */
#include "media/aacencoder/AacEncoderRegistration.h"

#include "media/aacencoder/AacEncoderFilter.h"
#include "platform/com/FunctionClassFactory.h"

HRESULT RegisterAacEncoderClass() {
  static const HRESULT result = RegisterClassFunction(CLSID_AACEncoder, AacEncoderFilter::CreateInstance);
  return result;
}
