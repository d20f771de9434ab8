#pragma once
// The undo list of a start-up: each step that took effect leaves how to undo it; a start-up that
// fails part way undoes its own steps, last first, and one that succeeds keeps them.
#include <functional>
#include <utility>
#include <vector>

namespace sorbex::temperature {

class OvenRollback {
 public:
  OvenRollback() = default;
  OvenRollback(const OvenRollback&) = delete;
  OvenRollback& operator=(const OvenRollback&) = delete;
  ~OvenRollback() { Undo(); }

  void Push(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
  void Commit() { undo_.clear(); }
  // Runs the undo steps, last first; every one runs whatever the others do.
  void Undo() {
    while (!undo_.empty()) {
      auto step = std::move(undo_.back());
      undo_.pop_back();
      try {
        step();
      } catch (...) {
      }
    }
  }

 private:
  std::vector<std::function<void()>> undo_;
};

}  // namespace sorbex::temperature
