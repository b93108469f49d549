#pragma once
// One output stream of the H.264 encoder filter: its encoder and the records of its output
// samples from queueing to delivery. Coded chunks fill the oldest unfilled record as FLV AVC
// packet bodies; a filled frame is classified when the next one arrives, and its composition
// time follows from the frames around it: a reference frame waits in the reorder queue until the
// next reference frame shows how far ahead it is presented, B frames keep 0.
//
// Not locked itself: the filter's stream lock guards every call.
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "media/encoders/CH264Encoder.h"
#include "media/encoders/H264SliceClass.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/SampleInterfaces.h"

namespace ryxds {

class H264StreamEntry {
 public:
  struct Delivery {
    ComPtr<IMediaSample> sample;
    double secondsTaken = 0;
  };

  explicit H264StreamEntry(std::unique_ptr<CH264Encoder> encoder) : m_encoder(std::move(encoder)) {}
  ~H264StreamEntry();
  H264StreamEntry(const H264StreamEntry&) = delete;
  H264StreamEntry& operator=(const H264StreamEntry&) = delete;

  CH264Encoder& Encoder() { return *m_encoder; }
  // Whether the stream takes part: its encoder opened at the start (a reopening keeps it in).
  bool Active() const { return m_active; }
  void SetActive(bool active) { m_active = active; }

  // A new record for the sample; `submitted` is the performance counter at queueing.
  void Queue(IMediaSample* sample, REFERENCE_TIME start, LONGLONG submitted);
  // One chunk from the encoder: a coded frame (a 4-byte prefix, then one NAL unit) or the
  // decoder configuration (sent unchanged). False when no unfilled record took it.
  bool Fill(const std::uint8_t* chunk, std::int32_t length, bool configuration, LONGLONG now, LONGLONG frequency);
  // When the encoder reopens: every waiting record is completed, in presentation order before
  // the frames of the new encoder.
  void CompleteWaiting();
  // Moves up to `count` completed records from the front into `out`.
  void Collect(int count, std::vector<Delivery>& out);
  int ReadyCount() const { return m_ready; }
  // The encoder closed and every record released.
  void Close();

 private:
  struct Record {
    ComPtr<IMediaSample> sample;
    bool filled = false;
    bool complete = false;
    REFERENCE_TIME start = 0;
    LONGLONG submitted = 0;
    double taken = 0;
    H264SliceClass sliceClass = H264SliceClass::kUnknown;
  };

  static double Milliseconds(const Record& record);
  static void WriteCompositionTime(Record& record, double milliseconds);
  void Complete(Record& record);
  // Completes the reference frame waiting in front of the B frames (presented `next` ms later is
  // the next reference frame), then the B frames.
  void Release(const Record& next);
  void CompleteBFrames();
  void Classify(Record& old);

  std::unique_ptr<CH264Encoder> m_encoder;
  std::list<Record> m_pending;       // in input order
  std::deque<Record*> m_reorder;     // a waiting reference frame first, then B frames
  Record* m_held = nullptr;          // filled, not classified yet
  int m_ready = 0;
  double m_lastMilliseconds = 0;
  int m_bCount = 0;
  bool m_referenceWaiting = false;
  bool m_active = false;
};

}  // namespace ryxds
