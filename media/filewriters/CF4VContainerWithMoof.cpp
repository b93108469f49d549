/*
 * Turns FLV tag bodies into a fragmented F4V file. WritePacket opens the stream, writes the file
 * start once and passes the body to the method for its kind, which adds a sample entry through
 * AddEntry when the codec or its configuration changes and gives the sample to Queue. Flush takes
 * what is pending on each track, sending H.264 through Reorder, and WriteRun puts the payloads
 * into the current mdat while m_moof gathers their description. EndFragment writes that moof and
 * starts the next mdat. Each track's lastEnd runs through all of this, so samples must reach
 * WriteRun in decoding order.
 */
#include "media/filewriters/CF4VContainerWithMoof.h"

#include <algorithm>

#include "media/filewriters/CBitstreamReader.h"

namespace Tolquin_New {

namespace {

constexpr int kCodecH263 = 2;
constexpr int kCodecVp6 = 4;
constexpr int kCodecVp6Alpha = 5;
constexpr int kCodecH264 = 7;
constexpr int kFormatMp3 = 2;
constexpr int kFormatNellymoser16kMono = 4;
constexpr int kFormatNellymoser8kMono = 5;
constexpr int kFormatNellymoser = 6;
constexpr int kFormatAac = 10;
constexpr int kFormatSpeex = 11;
// Formats and codecs above this are the data track's.
constexpr int kDataCodec = 0x100;

// Write-out and fragment limits.
constexpr uint32_t kVideoPendingLimit = 9;
constexpr uint32_t kAudioRun = 20;
constexpr uint32_t kAudioFragment = 2000;
constexpr uint32_t kKeyFramesPerFragment = 20;

// Opens the stream for one operation when it is closed, and flushes and closes it at the end.
class StreamScope {
 public:
  explicit StreamScope(Tolquin::IVWriteStream* stream)
      : m_stream(stream), m_opened(!stream->IsOpen() && stream->Open() == 0) {}
  ~StreamScope() {
    // A scope inside another, or around a stream the caller opened, leaves the stream open.
    // CWriteStream::Close does not empty the buffer, so the flush has to come first.
    if (!m_opened) return;
    m_stream->Flush(false);
    m_stream->Close();
  }
  bool Ok() { return m_stream->IsOpen(); }

 private:
  Tolquin::IVWriteStream* m_stream;
  bool m_opened;
};

std::string HandlerName(TrackKind kind, int codec) {
  if (kind == kDataTrack) return "Timed Metadata Handler";
  if (kind == kVideoTrack) {
    if (codec == kCodecH263) return "Sorenson H263 Handler";
    return codec == kCodecH264 ? "MainConcept" : "Ryx";
  }
  switch (codec) {
    case kFormatMp3:
      return "MP3 Sound Media Handler";
    case kFormatAac:
      return "Mainconcept MP4 Sound Media Handler";
    case kFormatSpeex:
      return "Speex Handler";
    default:
      return "NellyMoser Handler";
  }
}

std::unique_ptr<SampleDescTypeBox> MakeVideoEntry(int codec, uint32_t width, uint32_t height,
                                                  const std::vector<uint8_t>& record) {
  uint32_t type = Fourcc("avc1");
  std::string compressor = "AVC Coding";
  if (codec == kCodecH263) {
    type = Fourcc("H263");
    compressor = "Sorenson H263";
  } else if (codec != kCodecH264) {
    type = Fourcc("VP6F");
    compressor = "Ryx Coding";
  }
  return std::make_unique<VideoSampleDescBox>(type, uint16_t(width), uint16_t(height), compressor, record);
}

uint32_t AudioEntryType(int format) {
  switch (format) {
    case kFormatMp3:
      return Fourcc(".mp3");
    case kFormatAac:
      return Fourcc("mp4a");
    case kFormatSpeex:
      return Fourcc("spex");
    default:
      return Fourcc("nmos");
  }
}

bool IsAcceptedFormat(int format) {
  return format == kFormatMp3 || format == kFormatNellymoser16kMono || format == kFormatNellymoser8kMono ||
         format == kFormatNellymoser || format == kFormatAac || format == kFormatSpeex;
}

}  // namespace

CF4VContainerWithMoof::CF4VContainerWithMoof(Tolquin::CWriteStream* stream)
    : m_stream(stream), m_time(CurrentTime1904()), m_moof(std::make_unique<MovieFragmentBox>(m_sequence)) {
  StreamScope scope(m_stream);
  m_open = scope.Ok();
}

void CF4VContainerWithMoof::SetVideoSize(uint32_t width, uint32_t height) {
  if (width) m_width = width;
  if (height) m_height = height;
}

MovieBox& CF4VContainerWithMoof::Movie() {
  // The movie box is made at first use with the size set by then. AddTag, EntryCount and
  // IsSampleDescriptionFull make it too, so SetVideoSize belongs before all of them.
  if (!m_movie) m_movie = std::make_unique<MovieBox>(m_time, m_width, m_height);
  return *m_movie;
}

bool CF4VContainerWithMoof::IsSampleDescriptionFull(TrackKind kind) { return Movie().Track(kind).Descriptions().IsFull(); }

uint32_t CF4VContainerWithMoof::EntryCount(TrackKind kind) { return Movie().Track(kind).Descriptions().EntryCount(); }

void CF4VContainerWithMoof::WriteFileStart() {
  m_fileType.Write(m_stream);
  Movie().Write(m_stream);
  m_mdat.Write(m_stream);
  m_started = true;
}

bool CF4VContainerWithMoof::AddTag(const std::string& name, const std::string& value) {
  StreamScope scope(m_stream);
  if (!scope.Ok()) return false;
  // Until WriteFileStart has run, the file holds no movie box that a tag could be put into, so the
  // stream is withheld.
  return Movie().AddTag(m_started ? m_stream : nullptr, name, value);
}

bool CF4VContainerWithMoof::WritePacket(int32_t kind, const uint8_t* data, uint32_t size, uint32_t timestamp) {
  if (kind < 1 || kind > 3) return false;
  if (size == 0) return true;
  if (!data) return false;
  StreamScope scope(m_stream);
  if (!scope.Ok()) return false;
  if (!m_started) WriteFileStart();
  if (kind == 1) return WriteAudio(data, size, timestamp);
  if (kind == 2) return WriteVideo(data, size, timestamp);
  return WriteData(data, size, timestamp);
}

bool CF4VContainerWithMoof::WriteVideo(const uint8_t* data, uint32_t size, uint32_t timestamp) {
  Track& track = m_tracks[kVideoTrack];
  // The low four bits carry the codec, the high four the frame type: 0x17 is an H.264 key frame,
  // 0x27 an H.264 frame that is not one.
  const int codec = data[0] & 0x0F;
  Sample sample;
  sample.timestamp = timestamp;
  // Frame type 1 only: disposable and command frames share the low bit of the type.
  sample.keyFrame = (data[0] >> 4) == 1;
  std::unique_ptr<SampleDescTypeBox> entry;
  if (codec == kCodecH263 || codec == kCodecVp6 || codec == kCodecVp6Alpha) {
    // VP6 bodies carry the size adjustment byte after the codec byte.
    const uint32_t skip = codec == kCodecH263 ? 1 : 2;
    if (size < skip) return true;
    if (track.firstPacketPending || codec != track.lastCodec) entry = MakeVideoEntry(codec, m_width, m_height, {});
    sample.payload.assign(data + skip, data + size);
  } else if (codec == kCodecH264) {
    // Five bytes precede an H.264 body: the codec byte, the packet type and a 24-bit composition
    // time. That time is not read; Reorder and EmitReference work the offsets out from timestamps
    // and frame classes.
    if (size < 5) return true;
    if (data[1] == 0) {
      std::vector<uint8_t> record(data + 5, data + size);
      // A configuration equal to the last one, or following another with no sample between, adds
      // no entry. The codec test matters after a switch: once H263 frames have come, even the same
      // record must make an entry again.
      if ((track.configSinceSample || record == track.lastConfig) && track.lastCodec == kCodecH264) return true;
      if (record.size() > VideoSampleDescBox::kLargestRecord) return false;
      if (!AddEntry(kVideoTrack, codec, MakeVideoEntry(codec, m_width, m_height, record))) return false;
      track.lastConfig = std::move(record);
      track.configSinceSample = true;
      return true;
    }
    // Units before any decoder configuration have no entry to be described by.
    if (data[1] != 1 || track.firstPacketPending || track.lastCodec != kCodecH264) return true;
    track.configSinceSample = false;
    sample.payload.assign(data + 5, data + size);
    sample.avc = true;
    sample.frameClass = ClassifyAvcAccessUnit(sample.payload.data(), sample.payload.size());
  } else {
    return false;
  }
  // The entry goes in before the sample is queued: adding it writes out all that the track still
  // holds under the old entry, and this sample must not be among that.
  if (entry && !AddEntry(kVideoTrack, codec, std::move(entry))) return false;
  // Key frames count only once the fragment has a run. The twenty-first ends the fragment and goes
  // into the next, along with the held frame and any waiting reference and B frames, which
  // EndFragment does not drain.
  if (sample.keyFrame && track.runInFragment && ++track.keyFramesInFragment > kKeyFramesPerFragment) EndFragment();
  // The new frame is not counted yet. In an H263 stream, frames 1 to 10 are pending and 11 is held
  // when frame 12 arrives, so ten are written. A B frame puts this off until a frame of another
  // class comes.
  if (PendingVideo() > kVideoPendingLimit && sample.frameClass != AvcFrameClass::kB) FlushAll();
  Queue(kVideoTrack, std::move(sample));
  return true;
}

bool CF4VContainerWithMoof::WriteAudio(const uint8_t* data, uint32_t size, uint32_t timestamp) {
  Track& track = m_tracks[kAudioTrack];
  // 0x2F reads as format 2 (MP3), rate index 3 (44100), two bytes a sample and stereo. Among the
  // accepted formats only 2 and 6 use the rate index.
  const int format = data[0] >> 4;
  if (!IsAcceptedFormat(format)) return false;
  const uint16_t sampleSize = (data[0] & 0x02) ? 2 : 1;
  const bool stereo = data[0] & 0x01;
  Sample sample;
  sample.timestamp = timestamp;
  std::unique_ptr<SampleDescTypeBox> entry;
  if (format == kFormatAac) {
    if (size < 2) return true;
    if (data[1] == 0) {
      std::vector<uint8_t> config(data + 2, data + size);
      if ((track.configSinceSample || config == track.lastConfig) && track.lastCodec == kFormatAac) return true;
      CBitstreamReader reader(config.data(), config.size());
      CBitstreamReader::AudioConfig parsed;
      // A configuration the reader refuses keeps the rate and channels last set.
      if (reader.ReadAudioSpecificConfig(&parsed)) CBitstreamReader::Apply(parsed, &track.rate, &track.channels);
      if (!AddEntry(kAudioTrack, format,
                    std::make_unique<AudioSampleDescBox>(Fourcc("mp4a"), track.channels, sampleSize, track.rate, &config)))
        return false;
      track.lastConfig = std::move(config);
      track.configSinceSample = true;
      return true;
    }
    if (data[1] != 1 || track.firstPacketPending || track.lastCodec != kFormatAac) return true;
    track.configSinceSample = false;
    sample.payload.assign(data + 2, data + size);
  } else {
    static const uint32_t kRates[] = {5500, 11000, 22050, 44100};
    if (format == kFormatNellymoser8kMono || format == kFormatNellymoser16kMono) {
      track.rate = format == kFormatNellymoser8kMono ? 8000 : 16000;
      track.channels = 1;
    } else {
      track.rate = format == kFormatSpeex ? 16000 : kRates[(data[0] >> 2) & 0x03];
      track.channels = stereo ? 2 : 1;
    }
    if (track.firstPacketPending || format != track.lastCodec)
      entry = std::make_unique<AudioSampleDescBox>(AudioEntryType(format), track.channels, sampleSize, track.rate, nullptr);
    sample.payload.assign(data + 1, data + size);
  }
  if (entry && !AddEntry(kAudioTrack, format, std::move(entry))) return false;
  // While video is active, audio goes out with the video flushes; alone, it has to flush itself.
  // The fragment check precedes Queue so that the held sample opens the next fragment: packet 2001
  // queues the 2000th sample, and packet 2002 ends the fragment.
  const bool audioOnly = !Movie().IsActive(kVideoTrack);
  if (audioOnly && track.samplesInFragment >= kAudioFragment) EndFragment();
  Queue(kAudioTrack, std::move(sample));
  if (audioOnly && track.pending.size() >= kAudioRun) FlushAll();
  return true;
}

bool CF4VContainerWithMoof::WriteData(const uint8_t* data, uint32_t size, uint32_t timestamp) {
  Track& track = m_tracks[kDataTrack];
  // The data track has a single entry. Its samples start no write-out of their own: they wait for
  // a flush caused by audio or video, or for Finish.
  if (track.firstPacketPending && !AddEntry(kDataTrack, kDataCodec, std::make_unique<MetaSampleDescBox>())) return false;
  Sample sample;
  sample.timestamp = timestamp;
  sample.payload.assign(data, data + size);
  Queue(kDataTrack, std::move(sample));
  return true;
}

bool CF4VContainerWithMoof::AddEntry(TrackKind kind, int codec, std::unique_ptr<SampleDescTypeBox> entry) {
  Track& track = m_tracks[kind];
  MovieBox& movie = Movie();
  if (movie.Track(kind).Descriptions().IsFull()) return false;
  const std::string name = HandlerName(kind, codec);
  if (track.firstPacketPending) {
    movie.SetHandlerName(kind, name);
    if (!movie.AddSampleEntry(m_stream, kind, std::move(entry))) return false;
    movie.ActivateTrack(m_stream, kind);
    track.firstPacketPending = false;
  } else {
    EndFragmentForEntry(kind);
    if (!movie.AddSampleEntry(m_stream, kind, std::move(entry))) return false;
    if (movie.Track(kind).Media().HandlerName() != name) {
      movie.SetHandlerName(kind, name);
      movie.RewriteTrack(m_stream, kind);
    }
  }
  track.lastCodec = codec;
  if (codec != kCodecH264 && codec != kFormatAac) track.lastConfig.clear();
  return true;
}

void CF4VContainerWithMoof::Queue(TrackKind kind, Sample sample) {
  Track& track = m_tracks[kind];
  // The patch moves lastEnd to this timestamp, so it must run before the track's next duration is
  // worked out.
  if (track.patchPending) PatchLastDuration(track, sample.timestamp);
  if (!track.started) {
    track.started = true;
    track.firstTime = track.lastEnd = sample.timestamp;
  }
  if (track.held) {
    Sample held = std::move(*track.held);
    // With timestamps 0, 40 and 30, the first sample ends at 40 and so does the second: a step
    // back gives a duration of zero, not a wrapped unsigned value.
    held.endTime = std::max(sample.timestamp, held.timestamp);
    track.lastQueuedDuration = held.endTime - held.timestamp;
    track.pending.push_back(std::move(held));
    ++track.samplesInFragment;
  }
  track.held = std::move(sample);
}

void CF4VContainerWithMoof::ReleaseHeld(Track& track) {
  Sample held = std::move(*track.held);
  track.held.reset();
  held.endTime = held.timestamp + track.lastQueuedDuration;
  track.pending.push_back(std::move(held));
}

// Overwrites an estimated duration inside a moof already written. Take samples at 0 and 40 before
// a new entry: the second is written as 40 long with patchStart 40, and when the next comes at 100
// the field becomes 60 and lastEnd 100. An earlier timestamp leaves the estimate; the flag is
// cleared either way.
void CF4VContainerWithMoof::PatchLastDuration(Track& track, uint32_t timestamp) {
  track.patchPending = false;
  if (timestamp < track.patchStart) return;
  const uint32_t duration = timestamp - track.patchStart;
  Box::RewriteAt(m_stream, track.patchPosition, [duration](Tolquin::IVWriteStream* s) { s->WriteUInt32(duration); });
  track.lastEnd = timestamp;
  track.lastDuration = duration;
}

uint32_t CF4VContainerWithMoof::PendingVideo() const {
  const Track& track = m_tracks[kVideoTrack];
  return uint32_t(track.pending.size() + track.bFrames.size() + (track.reference ? 1 : 0));
}

void CF4VContainerWithMoof::FlushAll() {
  bool drain[kTrackKinds] = {};
  Flush(drain);
}

void CF4VContainerWithMoof::Flush(bool drain[kTrackKinds]) {
  bool written = false;
  for (int kind = 0; kind < kTrackKinds; ++kind) {
    Track& track = m_tracks[kind];
    std::vector<Emitted> samples;
    if (kind == kVideoTrack) {
      // Drain matters only for video, as the other tracks hand over their whole pending queue each
      // time. A held sample takes part only after ReleaseHeld has moved it to pending.
      CollectVideo(track, drain[kind], &samples);
    } else {
      for (Sample& sample : track.pending) samples.push_back({std::move(sample), 0, false});
      track.pending.clear();
    }
    WriteRun(TrackKind(kind), samples);
    written = written || !samples.empty();
  }
  if (written) WriteMoofSoFar();
}

// The fragment's "moof" as it stands, after the data written so far: a file that is never
// finished (the program killed) still describes every sample it holds. The next data, or the
// fragment's own "moof" at its end, covers it, so a finished file is the same either way.
void CF4VContainerWithMoof::WriteMoofSoFar() {
  uint64_t position = 0;
  m_stream->GetPosition(&position);
  m_moof->Write(m_stream);
  m_stream->SetPosition(position);
}

void CF4VContainerWithMoof::CollectVideo(Track& track, bool drain, std::vector<Emitted>* out) {
  while (!track.pending.empty()) {
    Sample sample = std::move(track.pending.front());
    track.pending.pop_front();
    if (sample.avc)
      Reorder(track, std::move(sample), out);
    else
      out->push_back({std::move(sample), 0, false});
  }
  // Say a P frame of duration 40 ends at 80 and its B frames at 120 and 160. Draining gives it 160
  // - 80 plus its own 40, the same 120 that a following P frame ending at 200 would give.
  if (!drain || !(track.reference || !track.bFrames.empty())) return;
  // Nothing follows: the reference is presented after the last B frame, as a P frame would put it.
  const uint32_t lastEnd = track.bFrames.empty() ? track.reference->endTime : track.bFrames.back().endTime;
  EmitReference(track, lastEnd, true, out);
}

// Decoding order is kept; a reference frame waits for the next reference or IDR frame, which
// tells how far its presentation moves behind the B frames that follow it.
void CF4VContainerWithMoof::Reorder(Track& track, Sample sample, std::vector<Emitted>* out) {
  switch (sample.frameClass) {
    case AvcFrameClass::kReference:
      EmitReference(track, sample.endTime, false, out);
      track.reference = std::move(sample);
      return;
    case AvcFrameClass::kB:
      track.bFrames.push_back(std::move(sample));
      return;
    case AvcFrameClass::kIdr:
      // With no B frames behind it, the reference moves by its own duration only, as the IDR frame
      // does. This delay of one frame leaves the gap in which B frames, which get no offset, are
      // presented.
      if (track.reference && track.bFrames.empty()) {
        out->push_back({std::move(*track.reference), 0, true});
        track.reference.reset();
      } else {
        EmitReference(track, sample.endTime, false, out);
      }
      out->push_back({std::move(sample), 0, true});
      return;
    case AvcFrameClass::kNoSlice:
      // The sample is dropped. WriteRun measures from lastEnd, so its time goes to the next sample
      // written: if it spanned 40 to 80 and the next ends at 120, that one lasts 80.
      return;
  }
}

// Sends out the waiting reference and then its B frames, which is decoding order. A reference
// ending at 80 with presentAfter 200 gets offset 120; a presentAfter before its end gives 0
// instead of wrapping.
void CF4VContainerWithMoof::EmitReference(Track& track, uint32_t presentAfter, bool addsDuration,
                                          std::vector<Emitted>* out) {
  if (track.reference) {
    const uint32_t offset = presentAfter > track.reference->endTime ? presentAfter - track.reference->endTime : 0;
    out->push_back({std::move(*track.reference), offset, addsDuration});
    track.reference.reset();
  }
  for (Sample& b : track.bFrames) out->push_back({std::move(b), 0, false});
  track.bFrames.clear();
}

void CF4VContainerWithMoof::WriteRun(TrackKind kind, std::vector<Emitted>& samples) {
  if (samples.empty()) return;
  Track& track = m_tracks[kind];
  uint64_t position = 0;
  m_stream->GetPosition(&position);
  // The run's data offset counts from here, and the track fragment gets the same base: with a base
  // of 1000 and the stream at 5000, the offset is 4000.
  const uint64_t base = m_mdat.DataOffset();
  uint32_t flags = TrackRunBox::kDataOffset | TrackRunBox::kDuration | TrackRunBox::kSize;
  if (kind == kVideoTrack) {
    flags |= TrackRunBox::kFlags;
    // The first sample speaks for the whole run, because a codec change writes out the old codec's
    // frames before a new one is queued.
    if (samples.front().sample.avc) flags |= TrackRunBox::kCompositionOffset;
  }
  auto run = std::make_unique<TrackRunBox>(flags, uint32_t(position - base));
  for (Emitted& emitted : samples) {
    const Sample& sample = emitted.sample;
    const uint32_t duration = sample.endTime > track.lastEnd ? sample.endTime - track.lastEnd : 0;
    track.lastEnd = std::max(track.lastEnd, sample.endTime);
    track.lastDuration = duration;
    const uint32_t offset = emitted.compositionOffset + (emitted.offsetAddsDuration ? duration : 0);
    const uint32_t size = uint32_t(sample.payload.size());
    run->Add({duration, size, sample.keyFrame ? TrackRunBox::kKeyFrame : TrackRunBox::kNonKeyFrame, offset});
    m_stream->Write(size, sample.payload.data());
    m_mdat.Grow(size);
  }
  m_moof->Fragment(kind, base, track.descriptionIndex).AddRun(std::move(run));
  m_mdat.Rewrite(m_stream);
  track.runInFragment = true;
  Movie().UpdateDurations(m_stream, kind, track.lastEnd - track.firstTime);
}

void CF4VContainerWithMoof::EndFragment() {
  FlushAll();
  // The moof must be written before the loop asks for the position of a duration in it, and before
  // the new mdat takes the bytes behind it.
  m_moof->Write(m_stream);
  for (int kind = 0; kind < kTrackKinds; ++kind) {
    Track& track = m_tracks[kind];
    TrackFragmentBox* fragment = m_moof->FindFragment(TrackKind(kind));
    // An open patch needs the place of the track's last duration in the moof just written. Without
    // a run of the track there is none, and the estimate stays.
    if (track.patchPending && fragment && fragment->LastRun())
      track.patchPosition = fragment->LastRun()->LastDurationPosition();
    else
      track.patchPending = false;
    track.samplesInFragment = 0;
    track.keyFramesInFragment = 0;
    track.runInFragment = false;
  }
  m_mdat = MediaDataBox();
  m_mdat.Write(m_stream);
  m_moof = std::make_unique<MovieFragmentBox>(++m_sequence);
}

void CF4VContainerWithMoof::EndFragmentForEntry(TrackKind kind) {
  Track& track = m_tracks[kind];
  // A track's fragment is given one descriptionIndex, so samples of two entries cannot share it. A
  // track with nothing waiting and no run in the open fragment just moves its index on.
  const bool hasSamples = track.held || !track.pending.empty() || track.reference || !track.bFrames.empty() ||
                          track.runInFragment;
  if (hasSamples) {
    // What the track holds belongs to the old entry: it is written now with the duration of the
    // sample before it, which the track's next sample corrects in place.
    if (track.held) {
      ReleaseHeld(track);
      track.patchPending = true;
    }
    bool drain[kTrackKinds] = {};
    drain[kind] = true;
    Flush(drain);
    // Read after the flush, when lastEnd and lastDuration belong to the last sample written under
    // the old entry.
    track.patchStart = track.lastEnd - track.lastDuration;
    EndFragment();
  }
  ++track.descriptionIndex;
}

void CF4VContainerWithMoof::Finish() {
  StreamScope scope(m_stream);
  if (!m_started || !scope.Ok() || HasFailed()) return;
  for (Track& track : m_tracks)
    if (track.held) ReleaseHeld(track);
  bool drain[kTrackKinds] = {true, true, true};
  Flush(drain);
  // The flush leaves the stream at the end of the data, before its own interim moof, so this write
  // covers that one and stays.
  m_moof->Write(m_stream);
  m_stream->Flush(true);
}

}  // namespace Tolquin_New
