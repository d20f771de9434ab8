#pragma once
// Every live sequence command, in creation order. Host commands get handles from a counter, so a
// handle is unique among live commands and never equals an editor command's (negative) handle.
#include <list>
#include <memory>
#include <mutex>

#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

class TCommandList {
 public:
  // Appends an editor's own command, keeping the handle its constructor gave.
  TSequenceCmd& AddOwn(std::unique_ptr<TSequenceCmd> command);
  // Appends a host command and gives it a fresh positive handle.
  TSequenceCmd& AddHostCommand(std::unique_ptr<TSequenceCmd> command);
  // The first command with this handle, or null.
  TSequenceCmd* LookUpSeqCmd(std::int32_t hSeqCmd);
  // Removes and frees the first command with this handle; 1 whether or not one was found.
  int DeleteSeqCmd(std::int32_t hSeqCmd);
  // Deletes the first entry until the list is empty.
  void Clear();
  std::size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::list<std::unique_ptr<TSequenceCmd>> commands_;
  std::int32_t nextHandle_ = 1;
};

}  // namespace sorbex::sequence
