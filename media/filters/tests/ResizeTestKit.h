#pragma once
// The resize filter in a graph of the graph manager: a scripted or numbered source before it,
// a recording sink after it (directly or behind the real frame-rate controller), and every
// bundle the sink receives read out with the pictures it names.
#include <mutex>
#include <vector>

#include "VideoGraphKit.h"
#include "media/filters/IResize.h"
#include "media/framework/testsupport/RecordingSink.h"

namespace lvtest {

struct Picture {
  Bytes bytes;
  REFERENCE_TIME start = 0, stop = 0;
  bool syncPoint = false, preroll = false, discontinuity = false;
};

struct Bundle {
  bool marked = false;  // the prefix byte's bundle flag
  LONG length = 0;
  REFERENCE_TIME start = 0, stop = 0;
  LONG count = 0;
  std::vector<const void*> slots;  // identities of the named samples
  std::vector<Picture> pictures;
};

class ResizeRig : public GraphTest {
 public:
  ResizeRig();
  ~ResizeRig() override;

  // N and the size list (the list is left alone when empty).
  void Configure(int streams, const std::vector<SIZE>& sizes);
  // A source of the given frames, or of numbered ones every `intervalMs` without a script.
  void ConnectInput(const ryxcommon::DS::MediaType& type, std::vector<ScriptedSample> script,
                    DWORD intervalMs = 0);
  // The sink after the resize filter, or after a frame-rate controller passing bundles on by
  // reference. The output connects with `type` when given.
  HRESULT ConnectSink(bool throughFpsController, const AM_MEDIA_TYPE* type = nullptr);
  // Runs until the sink holds `count` bundles in all, then stops; every bundle so far.
  std::vector<Bundle> RunFor(size_t count);
  std::vector<Bundle> Bundles();

  ComPtr<IBaseFilter> filter;
  ComPtr<ryxds::IResize> resize;
  ComPtr<TestSource> source;
  ComPtr<RecordingSink> sink;
  ComPtr<IBaseFilter> fps;

 private:
  std::mutex m_lock;
  std::vector<Bundle> m_bundles;
};

// An I420 frame of random bytes.
Bytes RandomFrame(int width, int height, unsigned seed);

}  // namespace lvtest
