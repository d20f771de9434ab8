/*
 * Writes a whole file through a temporary beside it, renamed over the target only after a full
 * write and fsync.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sorbex::platform {

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file 0600; the replaced file was readable by others.
  bool ok = ::fchmod(fd, 0644) == 0;
  std::size_t done = 0;
  while (ok && done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      ok = false;
    }
  }
  // Syncing before the rename puts the data on the disk before the name points to it.
  ok = ok && ::fsync(fd) == 0;
  // Close runs even after an earlier failure, so the descriptor never leaks.
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace sorbex::platform
