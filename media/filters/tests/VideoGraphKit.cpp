/*
 * Makes and converts raw pictures by running the ffmpeg command line through temporary files, and
 * plays scripted samples through a filter into a Video Renderer. The picture helpers hand bytes
 * from one to the next and report a failed ffmpeg run as an empty result. A graph run connects
 * source, filter and renderer in that order, waits for the samples and frames, and returns what
 * the recorder got. The recorder outlives the single graphs, so each run cuts off the frames of
 * earlier ones.
 */
#include "VideoGraphKit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "media/framework/GraphFunctions.h"
#include "media/framework/VideoInfo.h"

namespace lvtest {

using ryxcommon::DS::MediaType;

namespace {

// mkstemp creates an empty file to reserve a unique name, and the tag is then appended, giving a
// second name. Callers have to remove both files.
std::string TempPath(const char* tag) {
  char path[] = "/tmp/lv_video_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return std::string(path) + tag;
}

// A file that cannot be opened reads as empty.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The input is a piece of command line with its own options and -i, passed to the shell as it
// stands. On a non-zero exit the output is dropped even if ffmpeg wrote part of it.
Bytes RunFfmpeg(const std::string& input, const std::string& pixFmt) {
  const std::string out = TempPath(".raw");
  const std::string command = "ffmpeg -nostdin -v error -y " + input + " -frames:v 1 -f rawvideo -pix_fmt " + pixFmt +
                              " '" + out + "'";
  const bool ok = std::system(command.c_str()) == 0;
  Bytes bytes = ReadAll(out);
  std::remove(out.c_str());
  // Cuts the four characters of ".raw" to get back the name that mkstemp reserved.
  std::remove(out.substr(0, out.size() - 4).c_str());
  return ok ? bytes : Bytes{};
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

Bytes TestPicture(int width, int height, const std::string& pixFmt) {
  return RunFfmpeg("-f lavfi -i testsrc2=size=" + Size(width, height) + ":rate=25", pixFmt);
}

Bytes FfmpegConvert(const Bytes& frame, int width, int height, const std::string& from, const std::string& to,
                    const std::string& filters) {
  const std::string in = TempPath(".in");
  // The temporary stream is closed at the end of this statement, so the data is in the file before
  // ffmpeg opens it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
  Bytes out = RunFfmpeg("-f rawvideo -pix_fmt " + from + " -s " + Size(width, height) + " -i '" + in + "'" + (filters.empty() ? "" : " -vf " + filters), to);
  std::remove(in.c_str());
  // The tag ".in" is three characters long; this cut must change along with it.
  std::remove(in.substr(0, in.size() - 3).c_str());
  return out;
}

// The count is the span in bytes, not the number of samples: a count of 10 with a step of 4
// compares bytes 0, 4 and 8, and n, here 3, is what the mean uses. The step must not be 0.
double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count, std::size_t step) {
  double squared = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; i += step, ++n) squared += double(a[i] - b[i]) * (a[i] - b[i]);
  return squared == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * double(n) / squared);
}

// The picture must hold at least rowBytes x height bytes; with a height of 3, row 0 lands in row 2
// and row 1 stays.
Bytes FlipRows(const Bytes& picture, int rowBytes, int height) {
  Bytes flipped(picture.size());
  for (int row = 0; row < height; ++row)
    std::copy_n(picture.begin() + std::ptrdiff_t(row) * rowBytes, rowBytes,
                flipped.begin() + std::ptrdiff_t(height - 1 - row) * rowBytes);
  return flipped;
}

MediaType VideoType(REFGUID subtype, LONG width, LONG height) {
  // The constructor gets the height without its sign; the signed value is put into the header
  // afterwards.
  MediaType type(subtype, width, std::abs(height), 400000);
  ryxcommon::DS::GetBitmapInfoHeader(&type)->biHeight = height;
  return type;
}

FilterGraphRun::~FilterGraphRun() {
  // The graph goes first because its renderer holds the recorder as frame sink; only then can the
  // check expect the last reference here.
  ReleaseGraph();
  EXPECT_TRUE(ReleaseLast(recorder)) << "the renderer kept its frame sink";
}

std::vector<RecordedFrame> FilterGraphRun::Run(IBaseFilter* filter, const MediaType& input,
                                               std::vector<ScriptedSample> samples, const AM_MEDIA_TYPE* output,
                                               size_t expected) {
  if (m_used) {
    // A fresh graph for every run.
    ReleaseGraph();
    // The control and event interfaces belong to one graph, so they are fetched again with it.
    graph = CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
    graph->QueryInterface(IID_IMediaControl, control.ppv());
    graph->QueryInterface(IID_IMediaEventEx, events.ppv());
  }
  m_used = true;
  // The recorder keeps its frames across runs; this count marks where the new ones begin.
  const size_t before = recorder->Frames().size();
  SourceSettings settings;
  settings.type = input;
  ComPtr<TestSource> source = TestSource::Create(&alive, settings);
  // Counted before the samples are moved away.
  const LONG count = LONG(samples.size());
  source->SetScript(std::move(samples), false);
  Add(ComPtr<IBaseFilter>(source.get()), u"Source");
  Add(ComPtr<IBaseFilter>(filter), u"Filter");
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_VideoRenderer, u"Video Renderer");
  ComPtr<IVideoFrameSource> frames;
  renderer->QueryInterface(IID_IVideoFrameSource, frames.ppv());
  // The sink is set before the graph runs, so the first frame is recorded too.
  EXPECT_EQ(frames->SetFrameSink(recorder), S_OK);

  EXPECT_EQ(ConnectDirect(graph, source.get(), filter), S_OK);
  EXPECT_EQ(graph->ConnectDirect(Pin(filter, u"Output"), Pin(renderer, u"Input"), output), S_OK);
  rendered = MediaType();
  Pin(renderer, u"Input")->ConnectionMediaType(&rendered);
  EXPECT_EQ(control->Run(), S_OK);
  // Both conditions must hold: each sample was delivered or refused, and the expected frames
  // arrived. With an expected count of 0 only the samples matter.
  EXPECT_TRUE(Within([&] { return source->Delivered() + source->Refused() == count && recorder->Frames().size() >= before + expected; }));
  EXPECT_EQ(control->Stop(), S_OK);
  std::vector<RecordedFrame> recorded = recorder->Frames();
  recorded.erase(recorded.begin(), recorded.begin() + std::ptrdiff_t(before));
  return recorded;
}

}  // namespace lvtest
