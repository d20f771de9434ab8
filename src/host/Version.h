#pragma once
// The option's names and version, as the host and the files show them.

namespace sorbex::host {

extern const char* const kOptionVersion;

}  // namespace sorbex::host
