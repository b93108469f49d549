/*
 * Hands the base class its class id and adds one input pin.
 */
#include "platform/dshow/NullRenderer.h"

#include "platform/dshow/SystemClasses.h"

NullRenderer::NullRenderer(IUnknown* outer) : SystemRenderer(outer, CLSID_NullRenderer) {
  AddPin<Pin>(*this, u"In", 0);
}
