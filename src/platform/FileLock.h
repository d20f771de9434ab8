#pragma once
// An advisory lock (flock) that processes sharing a file take around a read-change-write.
#include <string>

namespace sorbex::platform {

class FileLock {
 public:
  // Opens path (creating it when missing) and waits at most timeoutMs for an exclusive lock.
  // Locked() tells whether it was taken; Reason() says why not, in the operator's words.
  explicit FileLock(const std::string& path, int timeoutMs = 5000);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Locked() const { return locked_; }
  const std::string& Reason() const { return reason_; }
  // The locked descriptor, for an owner that works on the locked file itself; -1 when not locked.
  int Fd() const { return locked_ ? fd_ : -1; }

 private:
  int fd_ = -1;
  bool locked_ = false;
  std::string reason_;
};

}  // namespace sorbex::platform
