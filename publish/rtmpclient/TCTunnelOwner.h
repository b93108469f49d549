#pragma once
// What the HTTP tunnel asks of the protocol object it carries.
namespace rtmpclient {

class TCTunnelOwner {
 public:
  virtual ~TCTunnelOwner() = default;
  // No response is pending and the poll interval has passed: the send thread sends "/idle".
  virtual void RequestIdlePoll() = 0;
  // Wakes the send thread.
  virtual void Wake() = 0;
};

}  // namespace rtmpclient
