#pragma once
// Replacing a file so that a reader sees either the old or the new content, never a torn one.
#include <string>

namespace sorbex::platform {

// Writes content to a new, uniquely named temporary file beside path (created exclusively, so a
// link planted there is never followed), flushes it to the disk, then renames it over path.
// False (and path untouched) on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace sorbex::platform
