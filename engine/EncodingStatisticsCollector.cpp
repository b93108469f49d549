/*
 * Reads the running graph's figures into an EncodingStatistics, one current and one average entry
 * per output. Bitrates, times and the multiplexer's own frame counts come from each output's
 * multiplexer. The frame-rate controllers and the encoder are shared by all outputs, so they are
 * looked up by filter name and read once, and their drops are added to every output alike. The
 * caller owns the structure and may pass the same one each time.
 */
#include "engine/EncodingStatisticsCollector.h"

#include <algorithm>

#include "engine/MuxLookup.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/encoders/IH264Compressor.h"
#include "media/encoders/IVP62Pyrel8E2.h"
#include "media/framework/IFpsController.h"
#include "profile/ProfileCodes.h"

namespace VDCore {

namespace {

// Must not exceed the length of the current and average arrays in EncodingStatistics, which are
// indexed up to it.
constexpr int kMaxOutputs = 10;

// Gives a null pointer both when no filter has the name and when the filter lacks the interface;
// the callers test for it.
ComPtr<ryxds::IFpsController> FindController(IFilterGraph* graph, const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  ComPtr<ryxds::IFpsController> controller;
  if (SUCCEEDED(graph->FindFilterByName(name, &filter.p()))) filter->QueryInterface(&controller.p());
  return controller;
}

// A frame-rate controller's two drop counts; a missing one counts as 0.
struct Drops {
  double lastSecond = 0;
  double total = 0;
};

Drops ControllerDrops(ryxds::IFpsController* controller) {
  Drops drops;
  if (!controller) return drops;
  controller->GetDroppedLastSecond(&drops.lastSecond);
  controller->GetDroppedTotal(&drops.total);
  return drops;
}

// The video encoder's drop counts, by the codec of the settings.
Drops EncoderDrops(IFilterGraph* graph, WORD codec) {
  Drops drops;
  ComPtr<IBaseFilter> filter;
  // A codec that is neither of the two, a missing filter or a missing interface leaves both counts
  // at 0.
  if (codec == kVideoFormatVP6) {
    ComPtr<ryxds::IVP62Pyrel8E2> encoder;
    if (SUCCEEDED(graph->FindFilterByName(u"VP62_PY8 Compressor", &filter.p())) &&
        SUCCEEDED(filter->QueryInterface(&encoder.p()))) {
      encoder->GetDroppedPerSecond(&drops.lastSecond);
      encoder->GetDroppedTotal(&drops.total);
    }
  } else if (codec == kVideoFormatH264) {
    ComPtr<ryxds::IH264Compressor> encoder;
    if (SUCCEEDED(graph->FindFilterByName(u"H264 Compressor", &filter.p())) &&
        SUCCEEDED(filter->QueryInterface(&encoder.p()))) {
      encoder->get_DroppedFramesLastSecond(&drops.lastSecond);
      encoder->get_DroppedFramesTotal(&drops.total);
    }
  }
  return drops;
}

void FillFromMux(RyxFlvSDK::IFlvMuxStats* mux, StreamStatistics& current, StreamStatistics& average) {
  mux->GetVideoTime(&current.videoTime);
  mux->GetVideoBitrate(&current.videoBitrate);
  mux->GetVideoFrameRate(&current.muxFrameRate);
  mux->GetDroppedFramesPerSecond(&current.muxDroppedFrames);
  mux->GetAudioTime(&current.audioTime);
  mux->GetAudioBitrate(&current.audioBitrate);
  mux->GetReserved1(&current.audioCounter);
  mux->GetStreamTime(&current.streamTime);
  mux->GetTotalBitrate(&current.totalBitrate);

  // Times are positions in the stream, not rates, so the average entry takes over the value just
  // read.
  average.videoTime = current.videoTime;
  mux->GetVideoAverageBitrate(&average.videoBitrate);
  mux->GetVideoAverageFrameRate(&average.muxFrameRate);
  mux->GetDroppedFrames(&average.muxDroppedFrames);
  average.audioTime = current.audioTime;
  mux->GetAudioAverageBitrate(&average.audioBitrate);
  mux->GetReserved2(&average.audioCounter);
  average.streamTime = current.streamTime;
  mux->GetTotalAverageBitrate(&average.totalBitrate);
}

}  // namespace

HRESULT CollectEncodingStatistics(IFilterGraph* graph, const CaptureSettings& config, EncodingStatistics& statistics) {
  if (!graph) return E_FAIL;
  // Twelve outputs would be reported as ten, and the rest left out.
  const int count = std::clamp(OutputCount(config), 0, kMaxOutputs);
  statistics.streamCount = count;

  const ComPtr<ryxds::IFpsController> resize = FindController(graph, u"FPS Controller Resize");
  const ComPtr<ryxds::IFpsController> encoderController = FindController(graph, u"FPS Controller Encoder");
  const bool anyController = resize || encoderController;
  const Drops first = ControllerDrops(resize), second = ControllerDrops(encoderController);
  const Drops encoder = config.videoEnabled ? EncoderDrops(graph, config.videoinfo.videoCodec) : Drops{};

  for (int i = 0; i < count; ++i) {
    ComPtr<RyxFlvSDK::IFlvMuxStats> mux;
    // One missing multiplexer ends the collection. By then streamCount and the entries before it
    // have been written, so the figures are complete only on S_OK.
    if (FAILED(FindMuxPinInterface(graph, i, mux))) return E_FAIL;
    StreamStatistics& current = statistics.current[i];
    StreamStatistics& average = statistics.average[i];
    FillFromMux(mux, current, average);
    // Clears what an earlier call may have left; the encoder's drops below are added with += and
    // rely on it.
    current.controllerFrameRate = average.controllerFrameRate = 0;
    current.droppedFrames = average.droppedFrames = 0;
    if (anyController) {
      if (resize) {
        resize->GetInputRate(&current.controllerFrameRate);
        resize->GetAverageInputRate(&average.controllerFrameRate);
      }
      // The two counts are summed before the fraction is cut: 1.6 and 1.7 give 3, not 2. The
      // encoder's count is cut on its own, so 0.9 there adds nothing.
      current.droppedFrames = static_cast<int32_t>(first.lastSecond + second.lastSecond);
      average.droppedFrames = static_cast<int32_t>(first.total + second.total);
    }
    if (config.videoEnabled) {
      current.droppedFrames += static_cast<int32_t>(encoder.lastSecond);
      average.droppedFrames += static_cast<int32_t>(encoder.total);
    }
  }
  return S_OK;
}

}  // namespace VDCore
