/*
 * Declares the COM connection-point interfaces, with their IIDs and error codes; the implementing
 * objects supply the behaviour. A caller starts at the container, gets a point by the sink's IID
 * or by enumeration, and passes its sink to Advise. The cookie that comes back is what Unadvise
 * needs later. The methods are in vtable slot order, so moving one breaks callers built against
 * the old order.
 */
#pragma once
// Connection points: an object offers one IConnectionPoint per outgoing (sink) interface through
// its IConnectionPointContainer; callers advise their sinks there and get a cookie back.
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

struct IConnectionPoint;
// GetConnectionPointContainer names the container before its definition, so this declaration has
// to come first.
struct IConnectionPointContainer;

// One live connection as the enumerator reports it: the sink and its Advise cookie. By COM rules
// the caller of Next releases each pUnk.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : public IUnknown {
  virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** copy) = 0;

 protected:
  // Protected and non-virtual: delete through an interface pointer does not compile, which leaves
  // Release as the way to end a lifetime.
  ~IEnumConnections() = default;
};

struct IConnectionPoint : public IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : public IUnknown {
  virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : public IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// These specialisations must precede the uuidof calls below, which read UuidOf<T>::value.
LV_DECLARE_UUID(IEnumConnections, "{B196B287-BAB4-101A-B69C-00AA00341D07}");
LV_DECLARE_UUID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}");
LV_DECLARE_UUID(IEnumConnectionPoints, "{B196B285-BAB4-101A-B69C-00AA00341D07}");
LV_DECLARE_UUID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}");

inline constexpr IID IID_IEnumConnections = uuidof<IEnumConnections>();
inline constexpr IID IID_IConnectionPoint = uuidof<IConnectionPoint>();
inline constexpr IID IID_IEnumConnectionPoints = uuidof<IEnumConnectionPoints>();
inline constexpr IID IID_IConnectionPointContainer = uuidof<IConnectionPointContainer>();

// Shares the value 0x80040200 with VFW_E_INVALIDMEDIATYPE, so the called interface decides which
// meaning applies.
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);
