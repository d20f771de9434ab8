// The steps of a start-up, a shut-down and a redirected command that both families take alike.
#include "cancomm/ZvApi.h"
#include "temperature/OvenModule.h"
#include "temperature/OvenRollback.h"

namespace sorbex::temperature {

void TOvenHWBase::HeaterOffOnFailure(OvenRollback& rollback) {
  // The undo entry writes move-to-target before the heater mode, as HeaterOff does, and also
  // clears the starting-up flag and its start time.
  rollback.Push([this] {
    SendSDO(oven_param::kMoveToTarget, 0);
    SendSDO(oven_param::kHeaterMode, 0);
    SetStartingUp(false);
  });
}

int TOvenHWBase::FinishStartUp(OvenRollback& rollback) {
  // A refused heartbeat write returns before the label, the temperature source or the commit.
  if (const int r = SendSDO(oven_param::kReverseHeartbeat, 1); r != 0) {
    ErrorStatus(2, "Unable write value for reverse heartbeat, oven cannot continue.");
    return r;
  }
  if (env_.statusLabel) env_.statusLabel(StatusLabel = "Status: [Oven Active]");
  // A failed temperature source only warns; the start-up still succeeds, and giving the source
  // back is pushed either way.
  if (SetMeridanTempSource(true) != 0) ShowStatus(1, "Warning!  Failed to set Meridan temperature source.");
  rollback.Push([this] { SetMeridanTempSource(false); });
  rollback.Commit();
  return 0;
}

int TOvenHWBase::HeaterOff() {
  int mark = 0;
  if (SendSDO(oven_param::kMoveToTarget, 0) != 0) {
    ShowStatus(2, "Warning! Unable to shut down oven move to target state!");
    mark = 2;
  }
  // The heater write runs even when the move-to-target write failed. Its failure overwrites mark 2
  // with 1, so when both fail the result is 1.
  if (SendSDO(oven_param::kHeaterMode, 0) != 0) {
    ShowStatus(1, "Error! Unable to shut down oven heater.");
    mark = 1;
  }
  return mark;
}

void TOvenHWBase::GiveBackTempSource(int& mark) {
  if (SetMeridanTempSource(false) != 0) {
    ShowStatus(2, "Warning!  Failed to set Meridan temperature source to normal.");
    // Only an unmarked shut-down takes 2 here; a mark of 1 or 2 already set is kept.
    mark = mark == 0 ? 2 : mark;
  }
}

int TOvenHWBase::EndShutDown(int mark, bool releaseNode) {
  SelectOven(false);
  if (releaseNode && Link().Handle() != 0) {
    const auto node = static_cast<std::uint8_t>(nodeId);
    // Each call only warns on failure, so deletion is still tried when the node could not be set
    // pre-operational.
    if (ZV_SetPreOperational(Link().Handle(), node) != 0) {
      ShowStatus(1, "Warning, unable to configure Oven module (SetPreOperational)");
    }
    if (ZV_DeleteNode(Link().Handle(), node) != 0) ShowStatus(1, "Warning, unable to configure Oven module (DeleteNode)");
  }
  OvenAlive = false;
  PDOsCreated = false;
  SetStartingUp(false);
  // The flags and the reading are cleared whatever the mark, so Temperature and HostState report
  // nothing until new process data arrive.
  ForgetReadings();
  if (mark != 0) {
    ShowStatus(2, "Error shutting down oven, check log file.");
    return 1;
  }
  return 0;
}

int TOvenHWBase::ApplyRedirected(const TTempRec& command) {
  if (const int r = ApplyCommand(command); r != 0) return r;
  // RedirectReceived and the end of starting up are set only after every write of the command
  // succeeded.
  RedirectReceived = true;
  SetStartingUp(false);
  return 0;
}

}  // namespace sorbex::temperature
