/*
 * Owns the live sequence commands behind one mutex that each method holds for its whole body.
 * Editor commands keep their own handles, and host commands get positive handles from a wrapping
 * counter. Lookups and deletes scan in creation order and act on the first match.
 */
#include "sequence/TCommandList.h"

#include <algorithm>
#include <climits>

namespace sorbex::sequence {

TSequenceCmd& TCommandList::AddOwn(std::unique_ptr<TSequenceCmd> command) {
  std::lock_guard lock(mutex_);
  commands_.push_back(std::move(command));
  return *commands_.back();
}

TSequenceCmd& TCommandList::AddHostCommand(std::unique_ptr<TSequenceCmd> command) {
  std::lock_guard lock(mutex_);
  auto inUse = [this](std::int32_t h) {
    return std::any_of(commands_.begin(), commands_.end(), [h](const auto& c) { return c->meridanHandle == h; });
  };
  while (inUse(nextHandle_)) nextHandle_ = nextHandle_ == INT_MAX ? 1 : nextHandle_ + 1;
  command->meridanHandle = nextHandle_;
  nextHandle_ = nextHandle_ == INT_MAX ? 1 : nextHandle_ + 1;
  commands_.push_back(std::move(command));
  return *commands_.back();
}

TSequenceCmd* TCommandList::LookUpSeqCmd(std::int32_t hSeqCmd) {
  std::lock_guard lock(mutex_);
  for (auto& c : commands_) {
    if (c->meridanHandle == hSeqCmd) return c.get();
  }
  return nullptr;
}

int TCommandList::DeleteSeqCmd(std::int32_t hSeqCmd) {
  // Declared before the lock, so the removed command is destroyed after the mutex is released.
  std::unique_ptr<TSequenceCmd> doomed;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(commands_.begin(), commands_.end(), [&](const auto& c) { return c->meridanHandle == hSeqCmd; });
  if (it != commands_.end()) {
    doomed = std::move(*it);
    commands_.erase(it);
  }
  return 1;
}

void TCommandList::Clear() {
  std::lock_guard lock(mutex_);
  while (!commands_.empty()) commands_.pop_front();
}

std::size_t TCommandList::Size() const {
  std::lock_guard lock(mutex_);
  return commands_.size();
}

}  // namespace sorbex::sequence
