#pragma once
// An empty graph of the real graph manager holding the real VP6 encoder filter under the name
// the engine looks for, with its settings interface, for the tests of what the engine changes in it.
#include "media/encoders/IVP62Pyrel8E2.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/GraphInterfaces.h"

namespace lvtest {

// S_OK, or the first failure; the encoder has `streams` output streams.
HRESULT NewVp6EncoderGraph(ComPtr<IGraphBuilder>& graph, ComPtr<ryxds::IVP62Pyrel8E2>& encoder, LONG streams);

}  // namespace lvtest
