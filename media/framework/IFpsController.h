#pragma once
// The settings and statistics of the frame-rate controller filter.
#include "media/framework/FunctorImpl.h"
#include "platform/com/Unknown.h"

namespace ryxds {

struct IFpsController : public IUnknown {
  // Samples received during the last second of stream time.
  virtual HRESULT GetInputRate(double* rate) = 0;
  // Total received over the stream time of the latest sample; 0 before any second passed.
  virtual HRESULT GetAverageInputRate(double* rate) = 0;
  // Received samples that met a full queue during the last second.
  virtual HRESULT GetDroppedLastSecond(double* count) = 0;
  // Samples dropped from the queue, and deliveries downstream that failed.
  virtual HRESULT GetDroppedTotal(double* count) = 0;
  // The low byte: deliver the received samples themselves instead of copies.
  virtual HRESULT SetPassByReference(LONG on) = 0;
  virtual HRESULT SetLogName(LPCWSTR name) = 0;
  // Called with false on the first sample after each start; held without a reference.
  virtual HRESULT SetFirstSampleSink(quenmark::functor::FunctorImpl* sink) = 0;

 protected:
  ~IFpsController() = default;
};

}  // namespace ryxds

LV_DECLARE_UUID(ryxds::IFpsController, "{E628F097-A7CC-4CF8-A4B9-C61BE6AB3FCF}");
inline constexpr IID IID_IFpsController = uuidof<ryxds::IFpsController>();
