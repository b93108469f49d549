#pragma once
// Everything the filters use from DirectShow: records, format blocks, GUIDs and interfaces.
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/FilterInterfaces.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SampleInterfaces.h"
#include "platform/dshow/StorageInterfaces.h"
#include "platform/dshow/Types.h"
