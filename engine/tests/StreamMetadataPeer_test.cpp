// The stream metadata against ffprobe: the stored message as the script tag of a small FLV, and
// the entries given to a real multiplexer in the onMetaData of its recording.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/StreamMetadata.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/tests/ToneScript.h"
#include "engine/VendaroCore.h"
#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

CaptureSettings Settings() {
  CaptureSettings config;
  config.audioEnabled = true;
  config.audiodevice = u"Line In";
  config.audioCodec = 3;
  config.channels = 2;
  config.sampleRate = 44100;
  config.inputVolume = 75;
  config.audioBitrate = 64;
  config.metadata = {{u"author", u"Zo\u00eb"}, {u"width", u"999"}};
  config.presetName = u"Evening";
  return config;
}

// The format tags ffprobe reads from the file, one "key=value" per line.
std::string FormatTags(const std::string& path) {
  std::string output;
  RunCommand("ffprobe -v error -show_entries format_tags -of default=nw=1:nk=0 " + path, &output);
  return output;
}

class MetadataPeer : public MuxGraphTest {
 public:
  MetadataPeer() : folder(MakeTestFolder("enginemetadata")) { CreateVendaroCore(&core, &events); }
  ~MetadataPeer() override {
    DestroyVendaroCore(core);
    std::filesystem::remove_all(folder);
  }
  VDCore::VendaroCore& Engine() { return *static_cast<VDCore::VendaroCore*>(core); }

  RecordingCoreSink events;
  VDCore::IVendaroCore* core = nullptr;
  std::string folder;
};

TEST_F(MetadataPeer, TheStoredMessageReadsBackAsFormatTags) {
  const std::vector<uint8_t> message = VDCore::MakeMetadataMessage(Engine(), Settings(), 0, std::time(nullptr));
  const std::string path = folder + "/message.flv";
  FlvFileWriter writer;
  ASSERT_EQ(writer.Open(std::u16string(path.begin(), path.end()).c_str()), S_OK);
  FileInfo info{};
  info.audioPresent = true;
  writer.Configure(&info);
  ASSERT_EQ(writer.WritePacket(3, 0, message.data(), uint32_t(message.size()), 0), S_OK);
  // ffprobe wants a stream besides the script tag: two packets of silent PCM.
  std::vector<uint8_t> silence(401, 0);
  silence[0] = 0x3F;
  for (uint32_t time : {0u, 10u}) ASSERT_EQ(writer.WritePacket(1, 0, silence.data(), uint32_t(silence.size()), time), S_OK);
  writer.Close();
  const std::string tags = FormatTags(path);
  // ffprobe takes "width" and "audiocodecid" as stream properties, not as tags.
  for (const char* line : {"TAG:author=Zo\xc3\xab\n", "TAG:presetname=Evening\n", "TAG:audiodevice=Line In\n"})
    EXPECT_NE(tags.find(line), std::string::npos) << line << " in\n" << tags;
  EXPECT_NE(tags.find("TAG:creationdate="), std::string::npos) << tags;
}

TEST_F(MetadataPeer, TheMultiplexersRecordingCarriesTheEntries) {
  const std::vector<ScriptedSample> pcm = ToneScript(44100, 2, 5, 4410);
  Feed(u"audio", Pcm(44100, 2), pcm, true);
  // The recording goes through the output manager's file adapter, which writes the record.
  publish::COutputManager output(&Engine());
  std::unique_ptr<RyxFlvMux::PacketHandler> handler;
  int32_t channel = 0;
  ASSERT_TRUE(output.CreateChannel(handler, channel));
  config->SetOutput(channel, handler.get());
  const std::string path = folder + "/mux.flv";
  FileInfo info{};
  info.audioPresent = true;
  int32_t format = 1, fileId = 0;
  ASSERT_EQ(output.CreateFile(std::u16string(path.begin(), path.end()), format, info, fileId, channel, 0, 0), S_OK);
  // The multiplexer rebuilds its record when its stream starts: the entries go in after that.
  ASSERT_EQ(control->Pause(), S_OK);
  ASSERT_EQ(VDCore::StreamMetadata(graph, Settings()).SendMetadataToMux(), S_OK);
  output.SetChannelMetadata(channel, OutputInterface<RyxPyrel::IMetadata>(mux)->GetMetadata());
  RunAll(pcm.size());
  control->Stop();
  output.WriteFileMetadata(channel);
  ASSERT_EQ(output.DestroyFileAdapter(fileId), S_OK);
  config->SetOutput(0, nullptr);
  const std::string tags = FormatTags(path);
  // ffprobe takes the rates and the codec id as stream properties, not as tags.
  for (const char* line : {"TAG:author=Zo\xc3\xab\n", "TAG:presetname=Evening\n", "TAG:audiodevice=Line In\n",
                           "TAG:audiochannels=2\n", "TAG:audioinputvolume=75\n"})
    EXPECT_NE(tags.find(line), std::string::npos) << line << " in\n" << tags;
  // A reserved name stays the multiplexer's own.
  EXPECT_EQ(tags.find("TAG:width=999"), std::string::npos) << tags;
}

}  // namespace
}  // namespace lvtest
