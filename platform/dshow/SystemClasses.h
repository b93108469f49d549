#pragma once
// The class ids of the system's DirectShow objects. RegisterSystemClasses makes the filter graph
// manager, the capture graph builder, the system clock, the Infinite Pin Tee, the Null Renderer
// and the video renderers creatable with CoCreateInstance. The DV Splitter, the DV Video
// Decoder and the CineForm demultiplexer have no counterpart here and stay unregistered, so
// creating them gives REGDB_E_CLASSNOTREG as on a machine without them.
#include <vector>

#include "platform/com/Guid.h"

inline constexpr CLSID CLSID_FilterGraph = GuidFromText("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = GuidFromText("{BF87B6E1-8C27-11D0-B3F0-00AA003761C5}");
inline constexpr CLSID CLSID_SystemClock = GuidFromText("{E436EBB1-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_InfTee = GuidFromText("{F8388A40-D5BB-11D0-BE5A-0080C706568E}");
inline constexpr CLSID CLSID_NullRenderer = GuidFromText("{C1F400A4-3F08-11D3-9F0B-006008039E37}");
inline constexpr CLSID CLSID_VideoRenderer = GuidFromText("{70E102B0-5556-11CE-97C0-00AA0055595A}");
inline constexpr CLSID CLSID_VideoMixingRenderer = GuidFromText("{B87BEB7B-8D29-423F-AE4D-6582C10175AC}");
inline constexpr CLSID CLSID_DVSplitter = GuidFromText("{4EB31670-9FC6-11CF-AF6E-00AA00B67A42}");
inline constexpr CLSID CLSID_DVVideoCodec = GuidFromText("{B1B77C00-C3E4-11CF-AF79-00AA00B67A42}");
inline constexpr CLSID CLSID_CineFormDemuxer = GuidFromText("{43B4E108-3C98-4BCF-9794-CA9D0415325A}");

// Registers the factories once per process (later calls do nothing); S_OK or the first
// registration failure.
HRESULT RegisterSystemClasses();

// Converter filters that IGraphBuilder::Connect may put between two pins that do not connect
// directly, tried in registration order; each must be creatable by its CLSID. The cookie
// revokes the entry.
DWORD RegisterConverterClass(REFCLSID clsid);
void RevokeConverterClass(DWORD cookie);
std::vector<CLSID> ConverterClasses();
