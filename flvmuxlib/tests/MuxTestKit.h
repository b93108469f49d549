/*
 * Builds input types, drives a multiplexer and records what comes out. MuxGraphTest lets scripted
 * sources push from a filter graph, while DirectMuxTest plays the upstream side itself and calls
 * Receive on the test thread. In both, packets end in a PacketRecorder and are read back as
 * copies, which WriteFlvFile can turn into a file. The multiplexer gets the recorder by plain
 * pointer, so both fixtures set it before the filter runs and detach it before it is destroyed.
 */
#pragma once
// What the multiplexer tests share: media types of every input codec, a packet recorder for the
// output handler, a recording notification sink, and a graph with scripted test sources feeding
// one multiplexer.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "flvmuxlib/Filter.h"
#include "media/filewriters/FlvFileWriter.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/Subtypes.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {

using ryxcommon::DS::MediaType;
using RyxFlvMux::InpinAudio;

// REFERENCE_TIME counts units of 100 ns, so 10000 make a millisecond.
constexpr REFERENCE_TIME kMs = 10000;
constexpr REFERENCE_TIME kSecond = 10000000;

// The array reference admits only literals of four characters plus the terminator. A `formatSize`
// other than the default makes a malformed or extended block: a shorter one cuts the header off, a
// longer one is filled up with zeros.
inline MediaType VideoType(const char (&fourcc)[5], LONG width, LONG height, REFERENCE_TIME avgTimePerFrame,
                           ULONG formatSize = sizeof(VIDEOINFOHEADER)) {
  MediaType type;
  type.majortype = MEDIATYPE_Video;
  type.subtype = ryxcommon::DS::FourccSubtype(fourcc);
  type.formattype = FORMAT_VideoInfo;
  BYTE* block = ryxcommon::DS::AllocFormatBuffer(&type, formatSize, true);
  std::memset(block, 0, formatSize);
  VIDEOINFOHEADER format{};
  format.AvgTimePerFrame = avgTimePerFrame;
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 12;
  // A FOURCC subtype carries its code in Data1, so the header and the subtype name the same codec.
  format.bmiHeader.biCompression = type.subtype.Data1;
  std::memcpy(block, &format, std::min<ULONG>(formatSize, sizeof(format)));
  return type;
}

// The fields of a WAVEFORMATEX that a test chooses; AudioType derives the block alignment and the
// byte rate from them.
struct Wave {
  WORD tag;
  WORD channels;
  DWORD rate;
  WORD bits;
  WORD cbSize = 0;
};

// A wave-format type; `formatSize` 0 means 18 + cbSize, at least 18.
inline MediaType AudioType(REFGUID subtype, const Wave& wave, ULONG formatSize = 0) {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = subtype;
  type.formattype = FORMAT_WaveFormatEx;
  if (formatSize == 0) formatSize = sizeof(WAVEFORMATEX) + wave.cbSize;
  BYTE* block = ryxcommon::DS::AllocFormatBuffer(&type, formatSize, true);
  std::memset(block, 0, formatSize);
  // PCM gets its true frame size: 2 channels of 16 bits give 4 bytes, and 44100 Hz then gives
  // 176400 bytes per second. Other formats get 1, which makes the byte rate equal the sample rate.
  const WORD align = WORD(wave.tag == WAVE_FORMAT_PCM ? wave.channels * wave.bits / 8 : 1);
  const WAVEFORMATEX format{wave.tag, wave.channels, wave.rate, wave.rate * align, align, wave.bits, wave.cbSize};
  // A block shorter than WAVEFORMATEX receives only the part that fits; bytes behind the structure
  // stay zero.
  std::memcpy(block, &format, std::min<ULONG>(formatSize, sizeof(format)));
  return type;
}

// The tag says only "extensible", so the codec has to be read from SubFormat. The 22 extra bytes
// are what WAVEFORMATEXTENSIBLE adds to the 18 of WAVEFORMATEX.
inline MediaType NellymoserExtensible(DWORD rate, WORD channels = 1) {
  MediaType type = AudioType(InpinAudio::MEDIASUBTYPE_NM, {WAVE_FORMAT_EXTENSIBLE, channels, rate, 0, 22},
                             sizeof(WAVEFORMATEXTENSIBLE));
  std::memcpy(type.pbFormat + offsetof(WAVEFORMATEXTENSIBLE, SubFormat), &InpinAudio::MEDIASUBTYPE_NM, sizeof(GUID));
  return type;
}

// The format block has no extra bytes and so carries no AudioSpecificConfig; a test that needs one
// passes it through IAACConfig.
inline MediaType Aac(DWORD rate = 44100, WORD channels = 2) {
  return AudioType(InpinAudio::MEDIASUBTYPE_AAC, {0xFF, channels, rate, 16, 0});
}
// The 12 extra bytes have the size of the MP3 format extension, but AudioType leaves them zero.
inline MediaType Mp3(DWORD rate = 44100, WORD channels = 2) {
  return AudioType(ryxcommon::DS::FourccSubtype(0x55), {0x55, channels, rate, 16, 12});
}
inline MediaType Nellymoser(DWORD rate) {
  return AudioType(ryxcommon::DS::FourccSubtype(0xFFFF), {0xFFFF, 1, rate, 16, 0});
}
inline MediaType Pcm(DWORD rate = 44100, WORD channels = 2) {
  return AudioType(MEDIASUBTYPE_PCM, {WAVE_FORMAT_PCM, channels, rate, 16, 0});
}

// `size` is what the multiplexer reported and is kept apart from the body, which stays empty when
// the packet had no data pointer.
struct Packet {
  int32_t kind;
  int32_t codec;
  std::vector<uint8_t> body;
  uint32_t size;
  uint32_t timestamp;
};

// The output handler: keeps a copy of every packet.
class PacketRecorder final : public RyxFlvMux::PacketHandler {
 public:
  long operator()(RyxFlvSDK::tPacket& packet) override {
    // Packets can arrive on a streaming thread while the test thread reads, so the list is touched
    // only under the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    Packet copy{packet.kind, packet.codec, {}, uint32_t(packet.size), packet.timestamp};
    // The bytes are copied, so a recorded packet does not depend on the multiplexer's buffer after
    // the call.
    if (packet.data) copy.body.assign(packet.data, packet.data + packet.size);
    m_packets.push_back(std::move(copy));
    return 0;
  }
  RyxFlvMux::PacketHandler* Clone() const override { return nullptr; }

  std::vector<Packet> Packets() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
  }
  // The packets of one kind.
  std::vector<Packet> OfKind(int32_t kind) {
    // This method takes no lock itself: Packets does, and the mutex is not recursive, so locking
    // here as well would deadlock.
    std::vector<Packet> chosen;
    for (Packet& packet : Packets())
      if (packet.kind == kind) chosen.push_back(packet);
    return chosen;
  }

 private:
  std::mutex m_lock;
  std::vector<Packet> m_packets;
};

// An IFlvMuxNotifySink that records what it is told; it can throw from every call.
class NotifySink final : public RyxFlvSDK::IFlvMuxNotifySink {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == uuidof<RyxFlvSDK::IFlvMuxNotifySink>()) {
      *ppv = static_cast<RyxFlvSDK::IFlvMuxNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_references; }
  // The count never deletes the sink, because it lives as a member of the fixture; it starts at 1
  // for that owner.
  ULONG Release() override { return --m_references; }

  void OnSessionStarted() override { Note("SessionStarted"); }
  void OnSessionStopped() override { Note("SessionStopped"); }
  void OnStreamInitialized() override { Note("StreamInitialized"); }
  void OnAudioEncodingStarted() override { Note("AudioStarted"); }
  void OnAudioEncodingStopped() override { Note("AudioStopped"); }
  void OnVideoEncodingStarted() override { Note("VideoStarted"); }
  void OnVideoFrameDropped() override { Note("FrameDropped"); }
  void OnVideoEncodingStopped() override { Note("VideoStopped"); }
  void OnWriteMetadata(int32_t channel) override { Note("WriteMetadata " + std::to_string(channel)); }

  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
  }
  int Count(const std::string& name) {
    int count = 0;
    for (const std::string& event : Events()) count += event == name;
    return count;
  }
  // Set this before events can arrive, as it is read without the lock.
  bool throws = false;

 private:
  void Note(const std::string& name) {
    {
      // The event is stored before the throw, so a test can still count calls that ended in an
      // exception.
      std::lock_guard<std::mutex> guard(m_lock);
      m_events.push_back(name);
    }
    if (throws) throw std::runtime_error(name);
  }

  std::atomic<ULONG> m_references{1};
  std::mutex m_lock;
  std::vector<std::string> m_events;
};

// Writes recorded packets through the FLV file writer into the file at path.
inline void WriteFlvFile(const std::vector<Packet>& packets, const std::string& path, bool video, bool audio) {
  FlvFileWriter writer;
  // Each char is widened by itself, so the path must be ASCII.
  EXPECT_EQ(writer.Open(std::u16string(path.begin(), path.end()).c_str()), S_OK);
  FileInfo info{};
  info.videoPresent = video;
  info.audioPresent = audio;
  // The writer learns which streams to expect before the first packet is written.
  writer.Configure(&info);
  // An empty body goes in as a null pointer together with the size first reported, which repeats
  // the packet as the handler saw it.
  for (const Packet& packet : packets)
    EXPECT_EQ(writer.WritePacket(packet.kind, packet.codec, packet.body.empty() ? nullptr : packet.body.data(),
                                 packet.size, packet.timestamp),
              S_OK);
  writer.Close();
}

inline ComPtr<IBaseFilter> CreateMux() {
  ComPtr<IBaseFilter> mux;
  EXPECT_EQ(FlvMuxCreateInstance(nullptr, IID_IBaseFilter, mux.ppv()), S_OK);
  return mux;
}

// Asks the pin "stream", not the filter. The result code is dropped, so an unsupported interface
// comes back as a null pointer.
template <class T>
ComPtr<T> OutputInterface(IBaseFilter* mux) {
  ComPtr<T> itf;
  Pin(mux, u"stream")->QueryInterface(uuidof<T>(), itf.ppv());
  return itf;
}

inline ScriptedSample Frame(REFERENCE_TIME start, std::vector<BYTE> bytes, bool sync = true) {
  return {std::move(bytes), start, start + 1, sync, false};
}

// A graph with a multiplexer and, per input, a scripted source.
class MuxGraphTest : public DShowTest {
 public:
  MuxGraphTest() {
    mux = Add(CreateMux(), u"Mux");
    config = OutputInterface<RyxFlvSDK::IFlvMuxConfig>(mux);
    stats = OutputInterface<RyxFlvSDK::IFlvMuxStats>(mux);
    config->SetOutput(7, &recorder);
    ComPtr<IConnectionPointContainer> container = OutputInterface<IConnectionPointContainer>(mux);
    ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(uuidof<RyxFlvSDK::IFlvMuxNotifySink>(), &point.p());
    point->Advise(&sink, &cookie);
  }

  // Members of this class are destroyed before the base class. Stopping first ends the streaming;
  // then the output and the sink are detached while both still exist.
  ~MuxGraphTest() override {
    // The recorder and the sink go before the graph does.
    control->Stop();
    config->SetOutput(0, nullptr);
    ComPtr<IConnectionPoint> point;
    OutputInterface<IConnectionPointContainer>(mux)->FindConnectionPoint(uuidof<RyxFlvSDK::IFlvMuxNotifySink>(),
                                                                         &point.p());
    point->Unadvise(cookie);
  }

  // Adds a source of `type` delivering `script` and connects it to the input `pin`.
  ComPtr<TestSource> Feed(LPCWSTR pin, const MediaType& type, std::vector<ScriptedSample> script,
                          bool endOfStream = false) {
    ComPtr<TestSource> source = TestSource::Create(nullptr, {type, 0, 400000, -1, 0});
    source->SetScript(std::move(script), endOfStream);
    // Only the first letter of the pin's name is looked at, to name the source filter.
    Add(ComPtr<IBaseFilter>(source.get()), pin[0] == u'v' ? u"Video Source" : u"Audio Source");
    EXPECT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(mux, pin), &type), S_OK);
    // RunAll adds up the counters of the sources kept here, so a source connected in another way
    // is not waited for.
    sources.push_back(source);
    return source;
  }

  // Runs until every source has handed over its script.
  void RunAll(std::size_t samples) {
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_TRUE(Within([&] {
      std::size_t done = 0;
      // Refused samples count as well, so a rejected one does not hold up the wait. `samples` is
      // the total over all scripts, for example 25 frames and 10 sound blocks make 35.
      for (auto& source : sources) done += std::size_t(source->Delivered() + source->Refused());
      return done >= samples;
    }));
  }

  ComPtr<IBaseFilter> mux;
  ComPtr<RyxFlvSDK::IFlvMuxConfig> config;
  ComPtr<RyxFlvSDK::IFlvMuxStats> stats;
  PacketRecorder recorder;
  NotifySink sink;
  DWORD cookie = 0;
  std::vector<ComPtr<TestSource>> sources;
};

// A running multiplexer fed sample by sample from the test thread, so that a case chooses the
// arrival order; samples come from the inputs' own allocators.
class DirectMuxTest : public ::testing::Test {
 public:
  // The recorder is declared after the multiplexer and is therefore destroyed first, so the output
  // has to be detached here.
  ~DirectMuxTest() override {
    mux->Stop();
    for (auto& allocator : allocators) allocator->Decommit();
    Pin(mux, u"video")->Disconnect();
    Pin(mux, u"audio")->Disconnect();
    config->SetOutput(0, nullptr);
  }

  // Does what an output pin does on connecting: offers the type, then sizes, commits and announces
  // the input's own allocator. `prefix` is read here, so a test must change it before the call.
  void Connect(LPCWSTR id, const MediaType& type) {
    ComPtr<IPin> pin = Pin(mux, id);
    ASSERT_EQ(pin->ReceiveConnection(connector, &type), S_OK);
    ComPtr<IMemInputPin> input;
    pin->QueryInterface(IID_IMemInputPin, input.ppv());
    ComPtr<IMemAllocator> allocator;
    input->GetAllocator(&allocator.p());
    // Four buffers of 20000 bytes: Send does not check the length, so a payload must fit into one.
    ALLOCATOR_PROPERTIES wanted{4, 20000, 1, prefix}, actual{};
    allocator->SetProperties(&wanted, &actual);
    allocator->Commit();
    input->NotifyAllocator(allocator, FALSE);
    (id[0] == u'v' ? video : audio) = input;
    allocators.push_back(allocator);
  }

  // Audio is connected first because StartVideo ends by running the filter.
  void Start(const MediaType& videoType, const MediaType& audioType) {
    Connect(u"audio", audioType);
    StartVideo(videoType);
  }
  void StartVideo(const MediaType& videoType) {
    config->SetOutput(1, &recorder);
    Connect(u"video", videoType);
    ASSERT_EQ(mux->Run(0), S_OK);
  }

  using Bytes = std::vector<BYTE>;

  // Delivers one sample on the calling thread and returns what Receive says, so the order of calls
  // is the order of arrival.
  HRESULT Send(IMemInputPin* input, REFERENCE_TIME start, const Bytes& bytes, bool sync = true) {
    ComPtr<IMemAllocator> allocator;
    input->GetAllocator(&allocator.p());
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::copy(bytes.begin(), bytes.end(), data);
    sample->SetActualDataLength(LONG(bytes.size()));
    // One unit of 100 ns is the shortest duration that keeps the stop behind the start.
    REFERENCE_TIME stop = start + 1;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(sync);
    return input->Receive(sample);
  }
  HRESULT Video(REFERENCE_TIME start, Bytes bytes = {1}, bool sync = true) { return Send(video, start, bytes, sync); }
  HRESULT Audio(REFERENCE_TIME start, Bytes bytes = {2}) { return Send(audio, start, bytes); }

  // "v" or "a" and the timestamp, per video or audio packet, in delivery order.
  std::vector<std::string> Order() {
    std::vector<std::string> order;
    for (const Packet& packet : recorder.Packets())
      if (packet.kind == 1 || packet.kind == 2) {
        std::string entry(packet.kind == 2 ? "v" : "a");
        entry += std::to_string(packet.timestamp);
        order.push_back(entry);
      }
    return order;
  }
  using Order_t = std::vector<std::string>;

  // Not run; it only supplies the output pin that both inputs accept as their peer. Initialisers
  // run in declaration order, so `source` must stay before `connector` and `mux` before `config`.
  ComPtr<TestSource> source = TestSource::Create(nullptr, {MediaType(), 0, 400000, -1, 0});
  ComPtr<IPin> connector = Pin(source.get(), u"Output");
  ComPtr<IBaseFilter> mux = CreateMux();
  ComPtr<RyxFlvSDK::IFlvMuxConfig> config = OutputInterface<RyxFlvSDK::IFlvMuxConfig>(mux);
  ComPtr<IMemInputPin> video, audio;
  std::vector<ComPtr<IMemAllocator>> allocators;
  PacketRecorder recorder;
  LONG prefix = 2;  // of the inputs' allocators
  const MediaType vp6 = VideoType("VP62", 320, 240, 333333);
};

}  // namespace lvtest
