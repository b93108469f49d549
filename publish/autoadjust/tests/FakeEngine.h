#pragma once
// Stands for the encoding engine in the auto-adjust tests: it keeps every bit rate and frame-rate
// percentage it is given and the log lines.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "publish/autoadjust/IAutoAdjustConfig.h"

namespace publish {

class FakeEngine final : public IAutoAdjustConfig, public IAutoAdjustSink {
 public:
  HRESULT SetVideoBitrate(int32_t stream, int32_t kbps) override {
    std::lock_guard<std::mutex> lock(m_lock);
    rates[stream] = kbps;
    set.push_back(kbps);
    return S_OK;
  }
  HRESULT SetFrameRatePercent(int32_t stream, int32_t percent) override {
    std::lock_guard<std::mutex> lock(m_lock);
    currentPercents[stream] = percent;
    percents.push_back(percent);
    return S_OK;
  }
  HRESULT GetVideoBitrate(int32_t stream, int32_t* kbps) override {
    std::lock_guard<std::mutex> lock(m_lock);
    *kbps = rates[stream];
    return S_OK;
  }
  void DisplayLog(const std::u16string& text) override { add(u"display:" + text); }
  void FileLog(const std::u16string& text) override { add(u"file:" + text); }

  std::vector<std::u16string> logs() {
    std::lock_guard<std::mutex> lock(m_lock);
    return lines;
  }
  // For threads other than the test's: the rate and frame-rate percentage of a stream now, and
  // every rate set so far.
  std::pair<int32_t, int32_t> current(int32_t stream) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto percent = currentPercents.find(stream);
    return {rates[stream], percent == currentPercents.end() ? 100 : percent->second};
  }
  // Every rate set so far, and every percentage (set together with the rates when the frame
  // rate follows them).
  std::pair<std::vector<int32_t>, std::vector<int32_t>> history() {
    std::lock_guard<std::mutex> lock(m_lock);
    return {set, percents};
  }

  // The test's thread only, while no worker runs.
  std::map<int32_t, int32_t> rates;
  std::vector<int32_t> set;
  std::vector<int32_t> percents;

 private:
  void add(const std::u16string& line) {
    std::lock_guard<std::mutex> lock(m_lock);
    lines.push_back(line);
  }
  std::mutex m_lock;
  std::map<int32_t, int32_t> currentPercents;
  std::vector<std::u16string> lines;
};

}  // namespace publish
