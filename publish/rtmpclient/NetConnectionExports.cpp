// The library's two entry points.
#include <new>

#include "publish/rtmpclient/KtsNetConnection.h"

// Stores null when the sink is null or the object cannot be allocated, so callers must test the
// pointer.
void IKTCreateNetConnection(rtmpclient::INetConnection** connection, rtmpclient::INetConnectionSink* sink) {
  if (!connection) return;
  *connection = sink ? new (std::nothrow) rtmpclient::KtsNetConnection(*sink) : nullptr;
}

void IKTDestroyNetConnection(rtmpclient::INetConnection* connection) {
  if (!connection) return;
  // Closes while the object is still whole.
  connection->close();
  delete connection;
}
