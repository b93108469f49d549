#pragma once
// What the graph tests of the video processing filters share: pictures made and converted
// by ffmpeg, plane PSNR, and one run of source -> filter -> Video Renderer on the graph manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/framework/tests/GraphTestKit.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/dshow/testsupport/FrameRecorder.h"

namespace lvtest {

using Bytes = std::vector<std::uint8_t>;

// One frame of ffmpeg's testsrc2 (coloured areas and a gradient) as raw `pixFmt`; empty when
// ffmpeg fails.
Bytes TestPicture(int width, int height, const std::string& pixFmt);
// ffmpeg's conversion of one raw frame from one pixel format to another, through a filter chain
// when one is given.
Bytes FfmpegConvert(const Bytes& frame, int width, int height, const std::string& from, const std::string& to,
                    const std::string& filters = "");

// PSNR in dB of `count` bytes `step` apart; 100 for identical bytes.
double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count, std::size_t step = 1);

// A bottom-up copy of a top-down picture (rows of rowBytes reversed).
Bytes FlipRows(const Bytes& picture, int rowBytes, int height);

// A full FORMAT_VideoInfo type; a negative height makes an RGB bitmap top-down.
ryxcommon::DS::MediaType VideoType(REFGUID subtype, LONG width, LONG height);

class FilterGraphRun : public GraphTest {
 public:
  ~FilterGraphRun() override;

  // Source (delivering `samples` of `input`) -> filter -> Video Renderer; the filter's output is
  // connected with `output` when given. Runs until the renderer has `expected` frames (or every
  // sample went), stops, and returns the frames.
  std::vector<RecordedFrame> Run(IBaseFilter* filter, const ryxcommon::DS::MediaType& input,
                                 std::vector<ScriptedSample> samples, const AM_MEDIA_TYPE* output,
                                 size_t expected);

  // Each run builds a fresh graph. The renderer's connection type, valid after Run.
  ryxcommon::DS::MediaType rendered;
  ComPtr<FrameRecorder> recorder = FrameRecorder::Create();

 private:
  bool m_used = false;
};

}  // namespace lvtest
