/*
 * Reads a whole regular file of bounded size into a string. The descriptor is held by a small
 * owner so every early return closes it, and each failure comes back as an error kind with a
 * reason naming the path.
 */
#include "platform/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorbex::platform {

namespace {

ReadFileResult Fail(ReadFileError error, std::string reason) { return {error, std::move(reason)}; }

// Owns one descriptor and closes it on destruction; copying is deleted, so it is never closed
// twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ReadFileResult ReadBoundedFile(const std::string& path, std::string& text, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    // A missing file or a missing directory on the path both count as Missing.
    if (err == ENOENT || err == ENOTDIR) return Fail(ReadFileError::Missing, path + " does not exist");
    return Fail(ReadFileError::Unreadable, path + " cannot be read: " + std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return Fail(ReadFileError::Unreadable, path + " cannot be read: " + std::strerror(errno));
  }
  // Directories, FIFOs and devices are refused here, before any read.
  if (!S_ISREG(st.st_mode)) return Fail(ReadFileError::NotRegular, path + " is not a regular file");
  // A file of exactly limit bytes is accepted; one byte more is TooLarge.
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    return Fail(ReadFileError::TooLarge, path + " is too large (" + std::to_string(st.st_size) +
                                             " bytes, at most " + std::to_string(limit) + ")");
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read is retried rather than failed.
      if (errno == EINTR) continue;
      return Fail(ReadFileError::Unreadable, path + " cannot be read: " + std::strerror(errno));
    }
    // The file may grow while it is read.
    if (content.size() + static_cast<std::size_t>(n) > limit) {
      return Fail(ReadFileError::TooLarge, path + " is too large (more than " + std::to_string(limit) + " bytes)");
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  // text is assigned only here, so it stays unchanged on every failure.
  text = std::move(content);
  return {};
}

}  // namespace sorbex::platform
