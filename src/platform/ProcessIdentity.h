#pragma once
// Who the host program is: the base name it was started under tells the platform family.
#include <string>

namespace sorbex::platform {

// The base name of the program as invoked (argv[0], not the resolved link), unless overridden.
std::string ProgramName();
// The host sets this (for example from a --family option); an empty name clears the override.
void SetProgramName(const std::string& name);

}  // namespace sorbex::platform
