#pragma once
// A readable description of a filter graph (its filters, their pins and connections and, on
// request, the connections' media types) for the session log.
#include <string>

#include "platform/dshow/DShow.h"
#include "vendarodlg/WideTextStream.h"

// Nothing without a graph.
void DumpGraph(WideTextStream& stream, IFilterGraph* graph, bool withMediaTypes);

void DumpMediaType(WideTextStream& stream, const std::u16string& label, const AM_MEDIA_TYPE& type);
