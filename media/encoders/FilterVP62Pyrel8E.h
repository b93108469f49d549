#pragma once
// The multi-stream VP6 encoder filter: one resized video input (a bundle of one picture per
// stream), up to ten VP6 outputs, one per stream. Streams of one size form a group, coded by one
// CRyxVp6Encoder worker; per frame every worker codes its group in parallel and the receiving
// thread waits for all, then stamps and delivers the coded frames. Timestamp drop rules, time-based
// key frames, on-the-fly bit-rate changes, an outgoing frame-rate reduction and a preview of one
// stream's coded picture; settings through IVP62Pyrel8E2 and the standard interfaces.
#include <atomic>
#include <map>
#include <memory>

#include "media/encoders/CRyxVp6Encoder.h"
#include "media/encoders/EncoderFilter.h"
#include "media/encoders/InputFrameGate.h"
#include "media/encoders/IVP62Pyrel8E2.h"
#include "media/encoders/Vp6StreamGroups.h"
#include "media/framework/DebugLog.h"
#include "media/framework/InterfaceArray.h"
#include "media/framework/PersistBlock.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/StorageInterfaces.h"

namespace ryxds {

class FilterVP62Pyrel8E final : public EncoderFilter,
                                public IPersistStream,
                                public ISpecifyPropertyPages,
                                public IAMVideoCompression,
                                public IAMStreamConfig,
                                public IVP62Pyrel8E2,
                                public IVP62Pyrel8Prop {
 public:
  static constexpr CLSID kClassId = GuidFromText("{347C9A14-E0FC-11DA-97C4-00508DEF94A4}");
  static constexpr CLSID kPageIds[2] = {GuidFromText("{347C9A15-E0FC-11DA-97C4-00508DEF94A4}"),
                                        GuidFromText("{347C9A16-E0FC-11DA-97C4-00508DEF94A4}")};
  // The persisted form: the settings block, the alpha byte, the alpha bit-rate percent.
  static constexpr ULONG kPersistedSize = Vp6EncoderSettings::kSize + 1 + 4;

  // objectCounter: may be null.
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterVP62Pyrel8E(IUnknown* outer, LONG* objectCounter);
  ~FilterVP62Pyrel8E() override;

  LV_DELEGATING_UNKNOWN

  // For tests: the driver procedure of the workers made at the next start.
  void SetDriverProc(Vp6DriverProcedure procedure) { m_driverProc = procedure; }

  // The pattern's hooks.
  std::vector<ryxcommon::DS::MediaType> InputMediaTypes() override;
  std::vector<ryxcommon::DS::MediaType> OutputMediaTypes() override;
  std::vector<ryxcommon::DS::MediaType> PreviewMediaTypes() override;
  bool AcceptsOutputType(int stream, const AM_MEDIA_TYPE& type, bool connecting) override;
  ryxcommon::DS::MediaType BuildOutputType(int stream) override;
  bool AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool connecting) override;
  HRESULT ReceiveSample(IMediaSample* sample) override;

  // IPersist, IPersistStream
  HRESULT GetClassID(CLSID* classId) override { return BaseFilter::GetClassID(classId); }
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;
  // IAMVideoCompression
  HRESULT put_KeyFrameRate(LONG keyFrameRate) override;
  HRESULT get_KeyFrameRate(LONG* keyFrameRate) override;
  HRESULT put_PFramesPerKeyFrame(LONG) override { return E_NOTIMPL; }
  HRESULT get_PFramesPerKeyFrame(LONG*) override { return E_NOTIMPL; }
  HRESULT put_Quality(double quality) override;
  HRESULT get_Quality(double* quality) override;
  HRESULT put_WindowSize(ULONGLONG) override { return E_NOTIMPL; }
  HRESULT get_WindowSize(ULONGLONG*) override { return E_NOTIMPL; }
  HRESULT GetInfo(LPWSTR version, int* versionBytes, LPWSTR description, int* descriptionBytes,
                  LONG* defaultKeyFrameRate, LONG* defaultPFramesPerKey, double* defaultQuality,
                  LONG* capabilities) override;
  HRESULT OverrideKeyFrame(LONG) override { return E_NOTIMPL; }
  HRESULT OverrideFrameSize(LONG, LONG) override { return E_NOTIMPL; }
  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // IVP62Pyrel8E2
  HRESULT Reserved0(LONG, LONG) override { return E_INVALIDARG; }
  HRESULT SetStreamCount(LONG count) override;
  HRESULT Reserved1(LONG) override { return E_NOTIMPL; }
  HRESULT Reserved2(LONG) override { return E_NOTIMPL; }
  HRESULT SetAlpha(LONG alpha) override;
  HRESULT SetAlphaBitratePercent(LONG percent) override;
  HRESULT SetBitrate(LONG kbps) override;
  HRESULT SetBitrates(LONG count, const LONG* kbps) override;
  HRESULT SetQuality(LONG quality) override;
  HRESULT SetQualities(LONG count, const LONG* qualities) override;
  HRESULT SetKeyFrameDataTarget(LONG target) override;
  HRESULT SetSizes(LONG count, const Vp6StreamSize* sizes) override;
  HRESULT SetAutoKeyFrameEnabled(LONG enabled) override;
  HRESULT SetAutoKeyFrameThreshold(LONG threshold) override;
  HRESULT SetMinimumDistanceToKeyFrame(LONG distance) override;
  HRESULT SetForceKeyFrameEvery(LONG frames) override;
  HRESULT SetNoiseSensitivity(LONG sensitivity) override;
  HRESULT SetAllowDF(LONG allow) override;
  HRESULT SetSpeed(LONG speed) override;
  HRESULT SetFixedQ(LONG fixed) override;
  HRESULT SetStartingBufferLevel(LONG level) override;
  HRESULT SetOptimalBufferLevel(LONG level) override;
  HRESULT SetDropFramesWaterMark(LONG mark) override;
  HRESULT SetErrorResilientMode(LONG mode) override;
  HRESULT SetBestAllowedQ(LONG quality) override;
  HRESULT SetUnderShootPct(LONG percent) override;
  HRESULT SetMaxAllowedDatarate(LONG rate) override;
  HRESULT SetMaximumBufferSize(LONG size) override;
  HRESULT SetTwoPassVBREnabled(LONG enabled) override;
  HRESULT SetTwoPassVBRBias(LONG bias) override;
  HRESULT SetTwoPassVBRMaxSection(LONG section) override;
  HRESULT SetTwoPassVBRMinSection(LONG section) override;
  HRESULT SetMode(LONG mode) override;
  HRESULT SetEndUsage(LONG usage) override;
  HRESULT SetSharpness(LONG sharpness) override;
  HRESULT SetFirstPassFile(const char* name) override;
  HRESULT SetDeleteFirstPassFiles(LONG remove) override;
  HRESULT GetAlphaCapable(BYTE* capable) override;
  HRESULT GetAlpha(BYTE* alpha) override;
  HRESULT Reserved3(LONG) override { return E_NOTIMPL; }
  HRESULT Reserved4(LONG) override { return E_NOTIMPL; }
  HRESULT Reserved5(LONG) override { return E_NOTIMPL; }
  HRESULT Reserved6(LONG) override { return E_NOTIMPL; }
  HRESULT Reserved7(LONG) override { return E_NOTIMPL; }
  HRESULT GetAlphaBitratePercent(LONG* percent) override;
  HRESULT GetBitrate(LONG stream, LONG* kbps) override;
  HRESULT GetQualities(LONG* qualities) override;
  HRESULT GetKeyFrameDataTarget(LONG* target) override;
  HRESULT GetAutoKeyFrameEnabled(LONG* enabled) override;
  HRESULT GetAutoKeyFrameThreshold(LONG* threshold) override;
  HRESULT GetMinimumDistanceToKeyFrame(LONG* distance) override;
  HRESULT GetForceKeyFrameEvery(LONG* frames) override;
  HRESULT GetNoiseSensitivity(LONG* sensitivity) override;
  HRESULT GetAllowDF(LONG* allow) override;
  HRESULT GetSpeed(LONG* speed) override;
  HRESULT GetFixedQ(LONG* fixed) override;
  HRESULT GetStartingBufferLevel(LONG* level) override;
  HRESULT GetOptimalBufferLevel(LONG* level) override;
  HRESULT GetDropFramesWaterMark(LONG* mark) override;
  HRESULT GetErrorResilientMode(LONG* mode) override;
  HRESULT GetBestAllowedQ(LONG* quality) override;
  HRESULT GetUnderShootPct(LONG* percent) override;
  HRESULT GetMaxAllowedDatarate(LONG* rate) override;
  HRESULT GetMaximumBufferSize(LONG* size) override;
  HRESULT GetTwoPassVBREnabled(LONG* enabled) override;
  HRESULT GetTwoPassVBRBias(LONG* bias) override;
  HRESULT GetTwoPassVBRMaxSection(LONG* section) override;
  HRESULT GetTwoPassVBRMinSection(LONG* section) override;
  HRESULT GetMode(LONG* mode) override;
  HRESULT GetEndUsage(LONG* usage) override;
  HRESULT GetSharpness(LONG* sharpness) override;
  HRESULT GetFirstPassFile(char** buffer) override;
  HRESULT GetDeleteFirstPassFiles(LONG* remove) override;
  HRESULT Reserved8(LONG) override { return E_NOTIMPL; }
  HRESULT Reserved9(LONG) override { return E_NOTIMPL; }
  HRESULT SetPreviewStream(LONG stream) override;
  HRESULT IsStreamSharingEncoder(LONG stream, BYTE* sharing) override;
  HRESULT SetKeyFrameInterval(LONG milliseconds) override;
  HRESULT GetKeyFrameInterval(LONG* milliseconds) override;
  HRESULT ChangeBitrate(LONG reserved, LONG kbps, BYTE now) override;
  HRESULT SetOutgoingFpsPercent(LONG reserved, LONG percent) override;
  HRESULT GetIncomingFps(double* fps) override;
  HRESULT GetAverageFps(double* fps) override;
  HRESULT GetDroppedPerSecond(double* fps) override;
  HRESULT GetDroppedTotal(double* total) override;

  // IVP62Pyrel8Prop
  HRESULT SetSettings(const BYTE* settings) override;
  HRESULT GetSettings(BYTE** settings) override;
  HRESULT SetDirty(LONG dirty) override;
  HRESULT GetDirty(LONG* dirty) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Start actions: the workers, one per group, configured and opened; the allocators committed.
  HRESULT StartStreaming() override;
  // Stop actions: the workers closed and destroyed; the allocators decommitted.
  void StopStreaming() override;

 private:
  struct Worker {
    HANDLE event = nullptr;  // the cell the worker sets
    std::unique_ptr<CRyxVp6Encoder> encoder;
  };
  // Changes made by other threads (auto-adjust) that the receiving thread takes over at the start
  // of the next frame.
  struct Handover {
    bool bitRateChanged = false;
    LONG bitRate = 0;
    bool now = false;
  };

  // A setter's common form: a failed check gives E_INVALIDARG and changes nothing; else the
  // field takes the value and the next frame configures again.
  HRESULT SetPending(LONG& field, LONG value, bool valid);
  // The same for a field of the stored settings block; `enables` (may be null) is set to 1 too.
  HRESULT SetStored(std::int32_t Vp6EncoderSettings::*field, LONG value, bool valid,
                    std::int32_t Vp6EncoderSettings::*enables = nullptr);
  // The configure step (with the groups lock held).
  void Configure();
  void CloseWorkers();
  // Applies what other threads handed over.
  void TakeHandover();
  // The transform of one frame: codes every group and stamps the output samples.
  HRESULT Transform(const InterfaceArray& input, const std::vector<ComPtr<IMediaSample>>& outputs);
  HRESULT RenderPreview(IMediaSample* input, IMediaSample* preview);
  // Recomputes and stores alpha capable.
  bool AlphaCapable();
  // The stored block's fields that a load or save always resets.
  void ResetFixedFields();
  void Store(BYTE* block);
  void Restore(const BYTE* block);

  Vp6DriverProcedure m_driverProc = vp6::Vp6DriverProc;
  ryxcommon::DebugLog m_log;
  InputFrameGate m_gate{m_log};

  // Stream table.
  LONG m_streamCount = 1;
  LONG m_bitRates[vp6::kMaxOutputStreams] = {};
  LONG m_qualities[vp6::kMaxOutputStreams];
  Vp6StreamSize m_sizes[vp6::kMaxOutputStreams];
  std::vector<Vp6Group> m_groups;
  ryxcommon::OS::CriticalSection m_groupsLock;
  std::map<int, Worker> m_workers;

  // The filter's own encoder fields.
  LONG m_forceKeyFrameEvery = 360;
  LONG m_keyFrameInterval = -1;  // milliseconds
  REFERENCE_TIME m_lastKeyFrameTime;
  LONG m_mode = 1;
  LONG m_endUsage = 1;
  LONG m_allowDF = 0;
  LONG m_noiseSensitivity = 0;
  LONG m_speed = 7;
  LONG m_maximumBufferSize = 200;
  LONG m_optimalBufferLevel = 200;
  LONG m_startingBufferLevel = 200;

  Vp6FormatRecord m_outputFormat;
  Vp6FormatRecord m_inputFormat;
  Vp6EncoderSettings m_stored;
  Vp6EncoderSettings::Record m_snapshot{};
  std::atomic<bool> m_reconfigurePending{false};
  bool m_changeAtNextKeyFrame = false;
  bool m_changeNow = false;

  ryxcommon::OS::CriticalSection m_handoverLock;
  Handover m_handover;

  bool m_alphaCapable = false;
  bool m_alpha = false;
  LONG m_alphaBitratePercent = 10;
  LONG m_outputWidth = 0;
  LONG m_outputHeight = 0;
  LONG m_frameRate = 0;  // thousandths of a frame per second
  double m_compressionQuality = 0.0;
  ryxcommon::DS::PersistBlock m_persist;
};

}  // namespace ryxds
