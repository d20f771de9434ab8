#pragma once
// One endpoint on a CAN bus: the seam between the protocol and whatever carries the frames.
#include <functional>
#include <memory>

#include "cancomm/CanFrame.h"

namespace sorbex::cancomm {

class Transport {
 public:
  using Receiver = std::function<void(const CanFrame&)>;

  virtual ~Transport() = default;

  // Queues a frame for every other endpoint. False when the transport cannot send.
  virtual bool Send(const CanFrame& frame) = 0;
  // Frames from the other endpoints arrive here, on the transport's delivery context. The receiver
  // must be short and must not block on the clock.
  virtual void SetReceiver(Receiver receiver) = 0;
  // Ends deliveries: when it returns, the receiver is not running (unless Close is called from
  // inside it) and will not run again. Idempotent.
  virtual void Close() = 0;
};

using TransportFactory = std::function<std::unique_ptr<Transport>()>;

// The transport ZV_InitBoard opens. The host (or a test) registers it before opening a board; an
// empty factory brings back the default, an endpoint on the process-wide virtual bus.
void RegisterTransportFactory(TransportFactory factory);
// Opens an endpoint with the registered factory; nullptr when the factory fails.
std::unique_ptr<Transport> OpenRegisteredTransport();

}  // namespace sorbex::cancomm
