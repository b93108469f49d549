// The main dialog over the real engine and the built-in test devices: start-up runs the source
// graph of the preview run ("Graph.Run.Success" reaches the sink) and closing shuts it down.
#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <mutex>

#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

// Hands every event on to the dialog's sink and keeps the names.
class RecordingSink : public VDCore::IVendaroCoreSink {
 public:
  void OnEvent(const char16_t* category, const char16_t* name, const char16_t* text1, const char16_t* text2) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      names.push_back(Utf16ToUtf8(name));
    }
    inner->OnEvent(category, name, text1, text2);
  }
  bool Saw(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  VDCore::IVendaroCoreSink* inner = nullptr;
  std::mutex lock;
  std::vector<std::string> names;
};

TEST_F(VendaroDlgTest, StartUpRunsThePreviewRunOfTheRealEngine) {
  RecordingSink sink;
  EngineFactory real;
  EngineFactory engines{[&](VDCore::IVendaroCore** engine, VDCore::IVendaroCoreSink* dialogSink) {
                          sink.inner = dialogSink;
                          real.create(engine, &sink);
                        },
                        real.destroy};
  auto run = std::make_unique<TestVendaroDlg>(std::vector<std::u16string>{u"Lumivex"}, engines);
  run->OnInitDialog();
  QElapsedTimer waited;
  waited.start();
  // Generous: only a graph that never runs fails.
  while (!sink.Saw("Graph.Run.Success") && !sink.Saw("Graph.Run.Failed") && waited.elapsed() < 30000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(sink.Saw("Graph.Run.Success"));
  run->close();
  EXPECT_EQ(run->Engine(), nullptr);
}

}  // namespace
