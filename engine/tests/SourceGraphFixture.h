#pragma once
// An engine over test capture devices for the source-graph tests: the built-in "Test Pattern" and
// "Test Tone" devices and devices of chosen profiles, settings for a 640x480, 30 fps and 44.1 kHz
// stereo session, the built graph as a snapshot of names and connections, and the graph run
// and stopped through the engine's own Start and Stop.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/ICoreSettings.h"
#include "engine/IVendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/tests/SampleRecorder.h"
#include "platform/dshow/testsupport/FrameRecorder.h"
#include "media/capture/CaptureDevices.h"
#include "media/capture/TestPatternSource.h"
#include "media/capture/TestToneSource.h"
#include "media/framework/testsupport/DvTestCapture.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/capture/CaptureDeviceList.h"

namespace lvtest {

// A camera of one size with the given subtypes; every interval from 1/60 s to 1/4 s, or only the
// listed ones.
VideoDeviceProfile CameraProfile(std::vector<GUID> subtypes, SIZE size = {640, 480},
                                 std::vector<REFERENCE_TIME> accepted = {});
AudioDeviceProfile MicrophoneProfile(std::vector<DWORD> rates, std::vector<WORD> channels);

// What the snapshot lacks of `entries`, and what it has of `absent`, one line each; empty when
// neither.
std::string Differences(const std::set<std::string>& topology, const std::set<std::string>& entries,
                        const std::set<std::string>& absent = {});
// The snapshot one entry a line, for a failure message.
std::string Print(const std::set<std::string>& snapshot);

struct BuildResult {
  HRESULT hr;
  int video;
  int audio;
};

class SourceGraphTest : public ::testing::Test {
 protected:
  // What the build writes into neither result stays this.
  static constexpr int kUntouched = 12345;

  SourceGraphTest();
  ~SourceGraphTest() override;

  void AddCamera(const std::u16string& name, const VideoDeviceProfile& profile);
  // A video input device made by the test's own factory.
  void AddCamera(const std::u16string& name, CaptureFilterFactory create);
  void AddMicrophone(const std::u16string& name, const AudioDeviceProfile& profile);
  // An audio input device made by the test's own factory.
  void AddMicrophone(const std::u16string& name, CaptureFilterFactory create);
  // A DV device of the video input category: the DV test device with these settings.
  void AddDvCamera(const std::u16string& name, const DvTestSettings& dv);

  BuildResult Build(bool reportErrors = true);
  ComPtr<IBaseFilter> Find(const char16_t* name);
  // "Name" for every filter and "Upstream.pin>Downstream.pin" for every connection.
  std::set<std::string> Topology();
  std::vector<std::string> Names();
  // The events of one category and name, in order.
  std::vector<RecordedEvent> EventsNamed(const std::u16string& name);
  bool HasDisplayLine(const std::u16string& text);
  // The current format of the "SOURCE" capture pin.
  AM_MEDIA_TYPE* SourceFormat();
  // Start, then the wait for its "Graph.Run.Success" (S_OK) or "Graph.Run.Failed" (E_FAIL).
  HRESULT Run();
  HRESULT StopGraph();
  // The filters of the built graph, each held by the test.
  std::vector<ComPtr<IBaseFilter>> Filters();
  // A recorder of the samples behind "Audio Tee"; null when it cannot be joined.
  SampleRecorder* RecordAudioTee();
  // Frame recorders as the frame sinks of the renderers named, and their removal.
  std::vector<ComPtr<FrameRecorder>> RecordRenderers(const std::vector<const char16_t*>& names);
  void StopRecordingRenderers(const std::vector<const char16_t*>& names);
  // Destroys the engine while the test holds every filter of its graph: the graph holds
  // `filters`, and none outlives the engine.
  void ExpectDestroyFreesEveryFilter(std::size_t filters);

  RecordingCoreSink sink;
  CaptureSettings settings;
  VDCore::IVendaroCore* core = nullptr;
  ComPtr<VDCore::ICoreSettings> control;

 private:
  std::vector<DWORD> cookies_;
};

}  // namespace lvtest
