// The AAC encoder filter in a running graph against ffmpeg: a tone (from a scripted source or the
// built-in "Test Tone" device) goes through the encoder and the FLV multiplexer into FLV and F4V
// files, which ffprobe must read as AAC-LC at the source's rate, channels and length, and ffmpeg
// must decode to the tone again at the chosen bit rate.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/aacencoder/AacBitrates.h"
#include "media/aacencoder/AacEncoderFilter.h"
#include "media/aacencoder/tests/EngineSettings.h"
#include "media/capture/TestToneSource.h"
#include "media/filewriters/F4vFileWriter.h"
#include "media/filewriters/FlvFileWriter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/AacConfig.h"
#include "media/framework/PcmMediaType.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/win32/Thread.h"

namespace lvtest {
namespace {

constexpr int kBlock = 2205;  // samples per channel per source sample: 100 ms at 22050 Hz

struct Setting {
  const char* what;
  int rate;
  int channels;
  LONG index;
};

// The tone: 440 Hz on the first channel, 660 Hz on the second, its level swelling at 3 Hz so that
// no lag but the true one fits.
double Tone(int channel, long n, int rate) {
  const double level = 6000 + 3000 * std::sin(2 * M_PI * 3 * n / rate);
  return level * std::sin(2 * M_PI * (440 + 220 * channel) * n / rate);
}

class AacEncoderPeerTest : public MuxGraphTest, public ::testing::WithParamInterface<Setting> {
 public:
  AacEncoderPeerTest() : folder(MakeTestFolder("aacencoderpeer")) {}
  ~AacEncoderPeerTest() override { std::filesystem::remove_all(folder); }

  // Sends `seconds` of the tone through a new encoder into the given multiplexers.
  void Encode(const Setting& s, double seconds, const std::vector<IBaseFilter*>& muxes) {
    const MediaType type = Pcm(DWORD(s.rate), WORD(s.channels));
    std::vector<ScriptedSample> script;
    frames = long(seconds * s.rate);
    for (long first = 0; first < frames; first += kBlock) {
      const long count = std::min<long>(kBlock, frames - first);
      std::vector<BYTE> bytes(std::size_t(count * s.channels * 2));
      for (long n = 0; n < count; ++n)
        for (int c = 0; c < s.channels; ++c) {
          const int16_t value = int16_t(Tone(c, first + n, s.rate));
          bytes[std::size_t((n * s.channels + c) * 2)] = uint8_t(value);
          bytes[std::size_t((n * s.channels + c) * 2 + 1)] = uint8_t(value >> 8);
        }
      script.push_back({bytes, first * kSecond / s.rate, (first + count) * kSecond / s.rate, true, false});
    }
    blocks = script.size();
    ComPtr<TestSource> source = TestSource::Create(nullptr, {type, LONG(kBlock * s.channels * 2), 0, -1, 0});
    source->SetScript(std::move(script), true);
    Add(ComPtr<IBaseFilter>(source.get()), u"Audio Source");
    sources.push_back(source);
    AddEncoder(s, Pin(source.get(), u"Output"), &type, muxes);
  }

  // Adds an encoder behind `from`, configured as the engine does it, with its output into the
  // multiplexers.
  void AddEncoder(const Setting& s, IPin* from, const MediaType* type, const std::vector<IBaseFilter*>& muxes) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(AacEncoderFilter::CreateInstance(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    Add(filter, u"Audio Encoder");
    ASSERT_EQ(graph->ConnectDirect(from, Pin(filter, u"Input"), type), S_OK);

    // Configured as the engine does it: the seven parameters in order, the commit, then the
    // multiplexers' config.
    ComPtr<IAacEncoderParameters> parameters;
    ASSERT_EQ(filter->QueryInterface(uuidof<IAacEncoderParameters>(), parameters.ppv()), S_OK);
    ASSERT_EQ(ConfigureAsTheEngine(parameters, s.index), S_OK);

    IBaseFilter* tee = filter;
    if (muxes.size() > 1) {
      tee = Add(CreateSystem<IBaseFilter>(CLSID_InfTee), u"Audio Encoder Tee");
      ASSERT_EQ(graph->ConnectDirect(Pin(filter, u"Output"), Pin(tee, u"Input"), nullptr), S_OK);
    }
    uint8_t config[8];
    const int size = MakeAacAudioSpecificConfig(config, sizeof(config), 2, s.rate, s.channels, false, false);
    for (IBaseFilter* target : muxes) {
      ComPtr<IPin> out = tee == filter.get() ? Pin(filter, u"Output") : FreeOutput(tee);
      ASSERT_EQ(graph->ConnectDirect(out, Pin(target, u"audio"), nullptr), S_OK);
      OutputInterface<RyxFlvSDK::IAACConfig>(target)->SetAudioSpecificConfig(config, uint32_t(size));
    }
  }

  static ComPtr<IPin> FreeOutput(IBaseFilter* tee) {
    ComPtr<IEnumPins> pins;
    tee->EnumPins(&pins.p());
    IPin* pin = nullptr;
    ComPtr<IPin> found;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_DIRECTION direction;
      pin->QueryDirection(&direction);
      ComPtr<IPin> peer;
      if (direction == PINDIR_OUTPUT && pin->ConnectedTo(&peer.p()) != S_OK) found = pin;
      pin->Release();
    }
    return found;
  }

  // Runs until the stream has ended and every frame has reached `target`.
  void RunToTheEnd(PacketRecorder& target) {
    RunAll(blocks);
    // One frame per 1024 input samples, one for the encoder's delay, the sequence header.
    const std::size_t expected = std::size_t((frames + 1023) / 1024) + 2;
    EXPECT_TRUE(Within([&] { return target.OfKind(1).size() >= expected; }));
    control->Stop();
    EXPECT_EQ(target.OfKind(1).size(), expected);
  }

  // Writes the packets with the FLV writer, or the F4V writer for a name ending in ".f4v".
  std::string Write(PacketRecorder& target, const std::string& name) {
    const std::string path = folder + "/" + name;
    std::unique_ptr<IFileWriter> writer;
    if (name.ends_with(".f4v"))
      writer = std::make_unique<F4vFileWriter>();
    else
      writer = std::make_unique<FlvFileWriter>();
    EXPECT_EQ(writer->Open(std::u16string(path.begin(), path.end()).c_str()), S_OK);
    FileInfo info{};
    info.audioPresent = true;
    EXPECT_EQ(writer->Configure(&info), S_OK);
    for (const Packet& packet : target.Packets())
      EXPECT_EQ(writer->WritePacket(packet.kind, packet.codec, packet.body.empty() ? nullptr : packet.body.data(),
                                    packet.size, packet.timestamp),
                S_OK);
    writer->Close();
    return path;
  }

  std::string ProbeStream(const std::string& path) {
    return Run("ffprobe -v error -select_streams a -show_entries stream=codec_name,profile,sample_rate,channels "
               "-of csv=p=0 " +
               path);
  }
  static std::string Expected(const Setting& s) {
    return "aac,LC," + std::to_string(s.rate) + "," + std::to_string(s.channels) + "\n";
  }

  static std::string Run(const std::string& command) {
    std::string output;
    const int status = RunCommand(command, &output);
    return status == 0 ? output : "exit " + std::to_string(status) + ": " + output;
  }

  // The file decoded by ffmpeg (stopping at the first error) as 16-bit interleaved samples.
  std::vector<int16_t> Decode(const std::string& path) {
    const std::string raw = path + ".raw";
    EXPECT_EQ(Run("ffmpeg -v error -xerror -y -i " + path + " -f s16le " + raw), "");
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  std::string folder;
  long frames = 0;
  std::size_t blocks = 0;
};

// A source's sample n of channel c.
using Reference = std::function<double(int, long)>;

// The ratio of the source's power to the power of what the decoded signal differs by, in dB, over
// samples [from, to) of the source when the decoded signal lags by `lag` samples.
double SignalToNoise(const std::vector<int16_t>& decoded, int channels, const Reference& source, long lag, long from,
                     long to) {
  double signal = 0, noise = 0;
  for (long n = from; n < to && n + lag < long(decoded.size()) / channels; ++n)
    for (int c = 0; c < channels; ++c) {
      const double x = source(c, n);
      const double e = x - decoded[std::size_t((n + lag) * channels + c)];
      signal += x * x;
      noise += e * e;
    }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// The lag that fits best over a short stretch, then the ratio over the whole source but its first
// and last frame.
double SignalToNoise(const std::vector<int16_t>& decoded, int channels, const Reference& source, long frames,
                     long* delay) {
  double best = -1e9;
  for (long lag = 0; lag <= 4096; ++lag) {
    const double snr = SignalToNoise(decoded, channels, source, lag, 4096, 4096 + 8192);
    if (snr > best) {
      best = snr;
      *delay = lag;
    }
  }
  return SignalToNoise(decoded, channels, source, *delay, 1024, frames - 1024);
}

TEST_P(AacEncoderPeerTest, FileReadsAsAacLcAndDecodesToTheTone) {
  const Setting s = GetParam();
  const double seconds = 3;
  Encode(s, seconds, {mux});
  RunToTheEnd(recorder);
  const double frame = 1024.0 / s.rate;
  double duration = 0;
  double snr = 0;
  long delay = -1;
  for (const std::string name : {"tone.flv", "tone.f4v"}) {
    SCOPED_TRACE(name);
    const std::string path = Write(recorder, name);
    EXPECT_EQ(ProbeStream(path), Expected(s));
    duration = std::stod(Run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path));
    // The stream holds the source and the encoder's one frame of delay.
    EXPECT_NEAR(duration, seconds + frame, frame) << path;

    const std::vector<int16_t> decoded = Decode(path);
    EXPECT_GE(long(decoded.size()) / s.channels, frames + 1024) << "the decoded stream ends before the input";
    snr = SignalToNoise(
        decoded, s.channels, [&](int c, long n) { return Tone(c, n, s.rate); }, frames, &delay);
    EXPECT_GT(snr, 20.0) << "delay " << delay;
    EXPECT_EQ(delay, 1024);
  }

  // Bytes of the raw frames (the tag bodies less their two header bytes) over the stream's time.
  std::size_t bytes = 0;
  const std::vector<Packet> packets = recorder.OfKind(1);
  for (std::size_t i = 1; i < packets.size(); ++i) bytes += packets[i].body.size() - 2;
  const double rate = bytes * 8.0 / (double(packets.size() - 1) * frame);
  const double nominal = kAacBitratesKbps[std::size_t(s.index)] * 1000.0;
  EXPECT_NEAR(rate, nominal, nominal * 0.15);
  std::cout << s.what << ": SNR " << snr << " dB at delay " << delay << ", " << rate / 1000 << " kbit/s of "
            << nominal / 1000 << ", duration " << duration << " s\n";
}

TEST_P(AacEncoderPeerTest, TeeGivesTwoMultiplexersTheSameFrames) {
  const Setting s = GetParam();
  ComPtr<IBaseFilter> second = Add(CreateMux(), u"Mux1");
  PacketRecorder secondRecorder;
  OutputInterface<RyxFlvSDK::IFlvMuxConfig>(second)->SetOutput(7, &secondRecorder);
  Encode(s, 1, {mux, second});
  RunToTheEnd(recorder);
  const std::vector<Packet> first = recorder.OfKind(1), other = secondRecorder.OfKind(1);
  ASSERT_EQ(first.size(), other.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].body, other[i].body) << i;
    EXPECT_EQ(first[i].timestamp, other[i].timestamp) << i;
  }
  for (PacketRecorder* target : {&recorder, &secondRecorder}) {
    const std::string path = Write(*target, target == &recorder ? "first.flv" : "second.flv");
    EXPECT_GE(long(Decode(path).size()) / s.channels, frames);
  }
  OutputInterface<RyxFlvSDK::IFlvMuxConfig>(second)->SetOutput(0, nullptr);
}

TEST_P(AacEncoderPeerTest, TestToneDeviceFeedsTheEncoder) {
  const Setting s = GetParam();
  ComPtr<IBaseFilter> device;
  ASSERT_EQ(TestToneSource::CreateInstance(nullptr, IID_IBaseFilter, device.ppv(), AudioDeviceProfile::SoundCard()),
            S_OK);
  Add(device, u"Audio Capture");
  ComPtr<IAMStreamConfig> format;
  ASSERT_EQ(Pin(device, u"Capture")->QueryInterface(IID_IAMStreamConfig, format.ppv()), S_OK);
  ryxcommon::DS::MediaType pcm = ryxcommon::DS::PcmMediaType(WORD(s.channels), DWORD(s.rate), 16);
  ASSERT_EQ(format->SetFormat(&pcm), S_OK);
  AddEncoder(s, Pin(device, u"Capture"), nullptr, {mux});
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  Sleep(2000);
  control->Stop();

  // The device's 1 kHz sine at a quarter of full scale, the same on every channel.
  const Reference tone = [&](int, long n) {
    return 32767.0 / 4 * std::sin(2 * M_PI * 1000.0 * double(n % s.rate) / s.rate);
  };
  for (const std::string name : {"device.flv", "device.f4v"}) {
    SCOPED_TRACE(name);
    const std::string path = Write(recorder, name);
    EXPECT_EQ(ProbeStream(path), Expected(s));
    const std::vector<int16_t> decoded = Decode(path);
    const long length = long(decoded.size()) / s.channels;
    // Two seconds, less what a loaded machine takes to start the device.
    EXPECT_GT(length, s.rate * 3 / 2);
    long delay = -1;
    const double snr = SignalToNoise(decoded, s.channels, tone, length - 1024, &delay);
    EXPECT_GT(snr, 20.0) << "delay " << delay;
    std::cout << s.what << " from the device, " << name << ": SNR " << snr << " dB at delay " << delay << ", "
              << double(length) / s.rate << " s\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, AacEncoderPeerTest,
                         ::testing::Values(Setting{"mono22050at48", 22050, 1, 12},
                                           Setting{"stereo44100at128", 44100, 2, 18}),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace lvtest
