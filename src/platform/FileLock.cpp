#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace sorbex::platform {

FileLock::FileLock(const std::string& path, int timeoutMs) {
  // O_NONBLOCK: a FIFO planted at path must not hold the opening.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    reason_ = "Unable to lock " + path + ": " + std::strerror(errno);
    return;
  }
  // Another process holds the lock only for one read-change-write; a bounded wait covers that.
  constexpr int kStepMs = 10;
  for (int waited = 0;; waited += kStepMs) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= timeoutMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  reason_ = errno == EWOULDBLOCK ? path + " is locked by another program"
                                 : "Unable to lock " + path + ": " + std::strerror(errno);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace sorbex::platform
