#pragma once
// Reading a whole small file that may come from outside: never blocks on a FIFO or a device, and
// never grows without bound.
#include <cstddef>
#include <string>

namespace sorbex::platform {

// No configuration, table, store, sample or description file comes near this size.
inline constexpr std::size_t kMaxReadFileBytes = 16u * 1024u * 1024u;

enum class ReadFileError { None, Missing, NotRegular, TooLarge, Unreadable };

struct ReadFileResult {
  ReadFileError error = ReadFileError::None;
  std::string reason;  // the operator's words, naming the file; empty on success
  explicit operator bool() const { return error == ReadFileError::None; }
};

// Reads path into text (unchanged on failure). Refuses what is not a regular file and files larger
// than limit.
ReadFileResult ReadBoundedFile(const std::string& path, std::string& text,
                               std::size_t limit = kMaxReadFileBytes);

}  // namespace sorbex::platform
