#include "runs/RunRequests.h"

namespace sorbex::runs {

void RunRequests::RequestAc(const AcMeasureCommand& command) {
  {
    std::lock_guard guard(lock_);
    ac_ = command;
  }
  ACStartRequest.store(true);
  RunWakeEvent.Signal();
}

void RunRequests::RequestDc(const DcMeasureCommand& command) {
  {
    std::lock_guard guard(lock_);
    dc_ = command;
  }
  DCStartRequest.store(true);
  RunWakeEvent.Signal();
}

AcMeasureCommand RunRequests::AcCommand() const {
  std::lock_guard guard(lock_);
  return ac_;
}

DcMeasureCommand RunRequests::DcCommand() const {
  std::lock_guard guard(lock_);
  return dc_;
}

void RunRequests::StopAll() {
  ACStopRequest.store(true);
  DCStopRequest.store(true);
  RunWakeEvent.Signal();
}

}  // namespace sorbex::runs
