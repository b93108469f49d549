#pragma once
// The fragmented F4V file behind the writer: "ftyp" and "moov" at the first packet, then
// fragments, each an "mdat" with the payloads followed by the "moof" that describes them. Each
// track holds its newest sample back until the next one gives its duration; held samples join
// a pending queue that is written out as runs. H.264 frames are held a little longer, until the
// frame that fixes their presentation time arrives. After every write-out the fragment's "moof"
// so far follows the data, so that an unfinished file reads up to its last run. The file is
// opened and closed around every operation.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/filewriters/AvcFrameClass.h"
#include "media/filewriters/CWriteStream.h"
#include "media/filewriters/FileTypeBox.h"
#include "media/filewriters/MediaDataBox.h"
#include "media/filewriters/MovieBox.h"
#include "media/filewriters/MovieFragmentBox.h"

namespace Tolquin_New {

class CF4VContainerWithMoof {
 public:
  // The stream stays the caller's. The file is opened once to see that it can be.
  explicit CF4VContainerWithMoof(Tolquin::CWriteStream* stream);
  virtual ~CF4VContainerWithMoof() = default;

  bool IsOpen() const { return m_open; }
  // Zero keeps the 320 x 240 default, each on its own; before the first packet.
  void SetVideoSize(uint32_t width, uint32_t height);
  // Kinds 1 audio, 2 video, 3 data, with FLV tag bodies; false when the packet is refused.
  bool WritePacket(int32_t kind, const uint8_t* data, uint32_t size, uint32_t timestamp);
  // False when the file cannot be opened or the tag reserve is used up.
  bool AddTag(const std::string& name, const std::string& value);
  // Writes every sample still held or pending and the last "moof".
  void Finish();

  bool IsSampleDescriptionFull(TrackKind kind);
  uint32_t EntryCount(TrackKind kind);
  // A port write has failed: the file misses bytes from then on.
  bool HasFailed() const { return m_stream->HasFailed(); }

 private:
  struct Sample {
    std::vector<uint8_t> payload;
    uint32_t timestamp = 0;
    uint32_t endTime = 0;  // the timestamp of the track's next sample
    bool keyFrame = false;
    bool avc = false;
    AvcFrameClass frameClass = AvcFrameClass::kNoSlice;
  };
  // A sample on its way into a run, with the composition offset it gets.
  struct Emitted {
    Sample sample;
    uint32_t compositionOffset;
    bool offsetAddsDuration;  // the offset grows by the sample's own duration
  };
  struct Track {
    bool firstPacketPending = true;
    uint32_t descriptionIndex = 1;
    int lastCodec = -1;
    std::vector<uint8_t> lastConfig;
    bool configSinceSample = false;
    std::optional<Sample> held;
    std::deque<Sample> pending;
    std::optional<Sample> reference;  // H.264: the frame presented after the B frames behind it
    std::vector<Sample> bFrames;
    bool started = false;
    uint32_t firstTime = 0;
    uint32_t lastEnd = 0;             // end time of the last sample written
    uint32_t lastDuration = 0;        // duration of the last sample written
    uint32_t lastQueuedDuration = 0;  // duration of the newest queued sample
    uint32_t samplesInFragment = 0;
    uint32_t keyFramesInFragment = 0;
    bool runInFragment = false;
    bool patchPending = false;
    uint64_t patchPosition = 0;
    uint32_t patchStart = 0;
    uint32_t rate = 0;
    uint16_t channels = 2;
  };

  MovieBox& Movie();
  void WriteFileStart();
  bool WriteVideo(const uint8_t* data, uint32_t size, uint32_t timestamp);
  bool WriteAudio(const uint8_t* data, uint32_t size, uint32_t timestamp);
  bool WriteData(const uint8_t* data, uint32_t size, uint32_t timestamp);
  // Adds an entry of `codec` to the track: activates it with the first, else ends the fragment.
  bool AddEntry(TrackKind kind, int codec, std::unique_ptr<SampleDescTypeBox> entry);
  void Queue(TrackKind kind, Sample sample);
  // Queues the held sample before its successor exists, with the duration of the one before it.
  void ReleaseHeld(Track& track);
  void PatchLastDuration(Track& track, uint32_t timestamp);
  uint32_t PendingVideo() const;
  // Writes the pending samples of every track as runs; `drain` also writes what a track holds.
  void Flush(bool drain[kTrackKinds]);
  void FlushAll();
  void CollectVideo(Track& track, bool drain, std::vector<Emitted>* out);
  void Reorder(Track& track, Sample sample, std::vector<Emitted>* out);
  void EmitReference(Track& track, uint32_t presentAfter, bool addsDuration, std::vector<Emitted>* out);
  void WriteRun(TrackKind kind, std::vector<Emitted>& samples);
  void WriteMoofSoFar();
  void EndFragment();
  // Ends the fragment for a new sample entry of the track, its held sample written in it.
  void EndFragmentForEntry(TrackKind kind);

  Tolquin::CWriteStream* m_stream;
  bool m_open = false;
  bool m_started = false;
  uint32_t m_time;
  uint32_t m_width = 320;
  uint32_t m_height = 240;
  FileTypeBox m_fileType;
  std::unique_ptr<MovieBox> m_movie;
  MediaDataBox m_mdat;
  uint32_t m_sequence = 1;
  std::unique_ptr<MovieFragmentBox> m_moof;
  Track m_tracks[kTrackKinds];
};

}  // namespace Tolquin_New
