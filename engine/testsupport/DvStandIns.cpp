/*
 * Registers one in-process class factory for each class id with COM and keeps the cookies, by
 * which the destructor revokes them. COM must be initialised before the object is built and stay
 * so until it is destroyed.
 */
#include "engine/testsupport/DvStandIns.h"

#include "engine/testsupport/DvDecoderStandIn.h"
#include "engine/testsupport/DvSplitterStandIn.h"
#include "media/framework/testsupport/PassThroughTransform.h"
#include "platform/com/FunctionClassFactory.h"
#include "platform/dshow/SystemClasses.h"

namespace lvtest {

namespace {

HRESULT CreateTapeDemultiplexer(IUnknown* outer, REFIID riid, void** ppv) {
  return PassThroughTransform::CreateInstance(nullptr, outer, riid, ppv);
}

}  // namespace

DvStandIns::DvStandIns() {
  const struct {
    const CLSID& clsid;
    FunctionClassFactory::CreateFunction create;
  } classes[] = {{CLSID_DVSplitter, &DvSplitterStandIn::CreateInstance},
                 {CLSID_DVVideoCodec, &DvDecoderStandIn::CreateInstance},
                 {CLSID_CineFormDemuxer, &CreateTapeDemultiplexer}};
  for (const auto& entry : classes) {
    ComPtr<IUnknown> factory;
    factory.Attach(static_cast<IClassFactory*>(new FunctionClassFactory(nullptr, entry.create)));
    DWORD cookie = 0;
    // Only a successful registration leaves a cookie, so the destructor revokes just what was
    // registered; a failed one is passed over without a report.
    if (SUCCEEDED(CoRegisterClassObject(entry.clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
      m_cookies.push_back(cookie);
  }
}

DvStandIns::~DvStandIns() {
  for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
}

}  // namespace lvtest
